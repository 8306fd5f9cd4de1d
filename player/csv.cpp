#include "player/csv.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelva::player {
namespace {

// The bytes that end the plain run of an unquoted field.
constexpr std::array<bool, 256> stopBytes = [] {
    std::array<bool, 256> table{};
    table[','] = table['\n'] = table['"'] = true;
    return table;
}();

bool isStop(char c) { return stopBytes[static_cast<unsigned char>(c)]; }

// For the 64 bytes at `p`: one bit for each comma, line feed or quotation mark, and one
// for each line feed or quotation mark only.
struct Stops {
    std::uint64_t all = 0, ends = 0;
};

Stops stopsAt(const char* p) {
    Stops found;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(','), feed = _mm_set1_epi8('\n'), quote = _mm_set1_epi8('"');
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, feed), _mm_cmpeq_epi8(bytes, quote));
        const __m128i all = _mm_or_si128(ends, _mm_cmpeq_epi8(bytes, comma));
        found.all |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(all))} << (16 * i);
        found.ends |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(ends))} << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) {
        found.ends |= std::uint64_t{p[i] == '\n' || p[i] == '"'} << i;
        found.all |= std::uint64_t{p[i] == '\n' || p[i] == '"' || p[i] == ','} << i;
    }
#endif
    return found;
}

}  // namespace

core::Result<std::size_t> TextSource::read(std::span<char> buffer) {
    const std::size_t n = std::min({buffer.size(), rest_.size(), piece_});
    if (n > 0) std::memcpy(buffer.data(), rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
}

CsvReader::CsvReader(ByteSource& source, std::size_t bufferBytes)
    : source_(source), buffer_(std::max<std::size_t>(bufferBytes, 16) + padding, '\n') {}

core::Result<bool> CsvReader::next() {
    if (!error_.empty()) return core::fail(error_);
    for (;;) {
        switch (parse()) {
            case Step::record:
                return true;
            case Step::end:
                return false;
            case Step::failed:
                return core::fail(error_);
            case Step::more:
                break;
        }
        if (end_ - begin_ >= maxRecordBytes) {
            formatError(line_, ": a record longer than " + std::to_string(maxRecordBytes >> 20) + " MiB.");
            return core::fail(error_);
        }
        if (auto filled = fill(); !filled) {
            error_ = filled.error().message;
            return core::fail(filled.error());
        }
    }
}

// Moves the unread bytes to the front, makes room when one record fills the whole
// buffer, and reads what the source gives.
core::Result<void> CsvReader::fill() {
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size() - padding) buffer_.resize((buffer_.size() - padding) * 2 + padding);
    auto got = source_.read(std::span<char>(buffer_.data() + end_, buffer_.size() - padding - end_));
    if (!got) return core::fail(got.error());
    if (*got == 0) finished_ = true;
    end_ += std::min(*got, buffer_.size() - padding - end_);
    buffer_[end_] = '\n';
    return {};
}

CsvReader::Step CsvReader::formatError(std::size_t line, std::string text) {
    error_ = "Malformed CSV on line " + std::to_string(line) + std::move(text);
    return Step::failed;
}

void CsvReader::addQuoted(std::size_t begin, std::size_t end, bool plain) {
    if (plain) {
        add(begin, end - begin, false);
        return;
    }
    const std::size_t offset = scratch_.size();
    for (std::size_t i = begin; i < end; ++i) {
        // Inside the field every quotation mark is one of a doubled pair, and CR LF is a line end.
        const char c = buffer_[i];
        if (c == '"') {
            ++i;
        } else if (c == '\r' && i + 1 < end && buffer_[i + 1] == '\n') {
            continue;
        }
        scratch_ += c;
    }
    add(offset, scratch_.size() - offset, true);
}

// Reads one record from the bytes in the buffer. `more` means the bytes end inside the
// record while the source has more; the record is then read again from its start.
CsvReader::Step CsvReader::parse() {
    const char* const b = buffer_.data();
    std::size_t p = begin_;
    for (;;) {  // empty lines
        if (p == end_) {
            begin_ = p;
            return finished_ ? Step::end : Step::more;
        }
        if (b[p] == '\n') {
            ++p;
            ++line_;
            continue;
        }
        if (b[p] == '\r') {
            if (p + 1 == end_) {
                begin_ = p;
                if (!finished_) return Step::more;
                ++p;  // a CR that ends the input is dropped
                continue;
            }
            if (b[p + 1] == '\n') {
                p += 2;
                ++line_;
                continue;
            }
        }
        break;
    }
    begin_ = p;
    std::size_t line = line_;
    const Step step = plainRecord(p, line) ? Step::record : carefully(p, line);
    if (step != Step::record) return step;

    const std::size_t recordLine = line_;
    begin_ = p;
    line_ = line;
    if (fieldsPerRecord_ == 0) fieldsPerRecord_ = count_;
    if (count_ != fieldsPerRecord_) {
        return formatError(recordLine, ": " + std::to_string(count_) + " fields where the first record has " +
                                           std::to_string(fieldsPerRecord_) + ".");
    }
    return Step::record;
}

// Reads the record at `p` when it holds no quotation mark and ends within the bytes read,
// finding its commas and line feed 64 bytes at a time; otherwise leaves it to `carefully`.
bool CsvReader::plainRecord(std::size_t& p, std::size_t& line) {
    const char* const b = buffer_.data();
    std::size_t count = 0;
    std::size_t field = p;
    for (std::size_t block = p;; block += 64) {
        // A block holds at most 64 fields; room for them is made before they are stored.
        if (fields_.size() < count + 65) fields_.resize(count + 129);
        Field* const fields = fields_.data();
        const Stops stops = stopsAt(b + block);
        // Up to the first line feed or quotation mark of the block, everything is a comma.
        const std::uint64_t end = stops.ends & (~stops.ends + 1);
        for (std::uint64_t commas = stops.all & (end - 1); commas != 0; commas &= commas - 1) {
            const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(commas));
            fields[count++] = Field{static_cast<std::uint32_t>(field), static_cast<std::uint32_t>(at - field)};
            field = at + 1;
        }
        if (!end) continue;
        const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(end));
        // A quotation mark, or the end of the bytes read (the sentinel): the careful way.
        if (at >= end_ || b[at] == '"') return false;
        const std::size_t stop = at > field && b[at - 1] == '\r' ? at - 1 : at;
        fields[count++] = Field{static_cast<std::uint32_t>(field), static_cast<std::uint32_t>(stop - field)};
        count_ = count;
        p = at + 1;
        ++line;
        return true;
    }
}

// Reads the record at `p` byte by byte, with every rule of quoting and line ends.
CsvReader::Step CsvReader::carefully(std::size_t& p, std::size_t& line) {
    const char* const b = buffer_.data();
    count_ = 0;
    scratch_.clear();
    std::size_t lineStart = p;
    const auto column = [&](std::size_t at) { return ", column " + std::to_string(at - lineStart + 1); };

    for (;;) {  // one field per pass, from its first byte
        if (p < end_ && b[p] == '"') {
            const std::size_t content = ++p;
            bool plain = true;
            for (;;) {
                while (b[p] != '"' && b[p] != '\n' && b[p] != '\r') ++p;
                if (p == end_) {
                    if (!finished_) return Step::more;
                    return formatError(line_, ": a quoted field is not closed before the end of the input.");
                }
                if (b[p] == '\n') {
                    lineStart = ++p;
                    ++line;
                } else if (b[p] == '\r') {
                    if (p + 1 == end_ && !finished_) return Step::more;
                    if (p + 1 < end_ && b[p + 1] == '\n') {
                        plain = false;
                        lineStart = p += 2;
                        ++line;
                    } else {
                        ++p;
                    }
                } else {
                    if (p + 1 == end_ && !finished_) return Step::more;
                    if (p + 1 == end_ || b[p + 1] != '"') break;
                    plain = false;
                    p += 2;
                }
            }
            const std::size_t close = p++;
            addQuoted(content, close, plain);
            if (p == end_) {
                if (!finished_) return Step::more;
                break;
            }
            if (b[p] == ',') {
                ++p;
                continue;
            }
            if (b[p] == '\n') {
                ++p;
                ++line;
                break;
            }
            if (b[p] == '\r' && p + 1 == end_ && !finished_) return Step::more;
            if (b[p] == '\r' && (p + 1 == end_ || b[p + 1] == '\n')) {
                p += p + 1 == end_ ? 1 : 2;
                ++line;
                break;
            }
            return formatError(line, column(close) + ": a stray quotation mark inside a quoted field.");
        }

        const std::size_t start = p;
        while (!isStop(b[p])) ++p;
        if (p < end_ && b[p] == '"') {
            return formatError(line, column(p) + ": a quotation mark inside an unquoted field.");
        }
        if (p < end_ && b[p] == ',') {
            add(start, p - start, false);
            ++p;
            continue;
        }
        if (p == end_ && !finished_) return Step::more;
        // The line ends here (LF, or the end of the input); a CR before it belongs to the end.
        const std::size_t stop = p > start && b[p - 1] == '\r' ? p - 1 : p;
        add(start, stop - start, false);
        if (p < end_) {
            ++p;
            ++line;
        }
        break;
    }
    return Step::record;
}

}  // namespace kelva::player
