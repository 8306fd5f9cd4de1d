#pragma once

// A strict CSV reader over a byte stream: fields separated by commas, fields
// optionally enclosed in double quotes with "" for a quote inside, no comment lines,
// leading spaces kept, empty lines skipped, lines ending in LF or CR LF, and every record
// with the number of fields of the first. Records are read one at a time from a buffer
// that holds one piece of the input, so memory does not grow with the input.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kelva::player {

// A readable byte stream.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills the start of `buffer` and yields how many bytes it put there; 0 at the end.
    virtual core::Result<std::size_t> read(std::span<char> buffer) = 0;
};

// Bytes held in memory, handed out at most `piece` at a time.
class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string_view text, std::size_t piece = std::numeric_limits<std::size_t>::max())
        : rest_(text), piece_(piece == 0 ? 1 : piece) {}
    core::Result<std::size_t> read(std::span<char> buffer) override;

private:
    std::string_view rest_;
    std::size_t piece_;
};

class CsvReader {
public:
    static constexpr std::size_t maxRecordBytes = 16u << 20;

    explicit CsvReader(ByteSource& source, std::size_t bufferBytes = 256u << 10);

    // Reads the next record: true when there is one, false at the end of the input, or
    // the error that ends the reading (format errors name the line). The fields stay
    // valid until the next call.
    core::Result<bool> next();

    std::size_t size() const { return count_; }
    std::string_view operator[](std::size_t index) const {
        const Field field = fields_[index];
        const std::string& bytes = field.length & unescapedBit ? scratch_ : buffer_;
        return std::string_view(bytes.data() + field.offset, field.length & ~unescapedBit);
    }

private:
    enum class Step { record, end, more, failed };
    struct Field {
        std::uint32_t offset;
        std::uint32_t length;  // its top bit: the text is in `scratch_`
    };
    static constexpr std::uint32_t unescapedBit = 0x80000000u;

    // After the bytes read, a line feed that ends every scan and room for a whole block.
    static constexpr std::size_t padding = 64;

    Step parse();
    bool plainRecord(std::size_t& p, std::size_t& line);
    Step carefully(std::size_t& p, std::size_t& line);
    core::Result<void> fill();
    Step formatError(std::size_t line, std::string text);
    void addQuoted(std::size_t begin, std::size_t end, bool plain);
    void add(std::size_t offset, std::size_t length, bool unescaped) {
        if (count_ == fields_.size()) fields_.resize(fields_.size() * 2 + 16);
        fields_[count_++] = Field{static_cast<std::uint32_t>(offset),
                                  static_cast<std::uint32_t>(length) | (unescaped ? unescapedBit : 0)};
    }

    ByteSource& source_;
    std::string buffer_;     // the bytes read, and a line feed after them that ends every scan
    std::size_t begin_ = 0;  // first unread byte
    std::size_t end_ = 0;    // end of the bytes read so far
    bool finished_ = false;  // the source is at its end
    std::size_t line_ = 1;   // line of `begin_`
    std::size_t fieldsPerRecord_ = 0;
    std::vector<Field> fields_;  // the first `count_` are the record's
    std::size_t count_ = 0;
    std::string scratch_;  // fields whose text differs from their bytes
    std::string error_;
};

}  // namespace kelva::player
