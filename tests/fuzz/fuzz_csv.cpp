// Reads arbitrary bytes with the CSV reader, in one piece and in small pieces through a
// small buffer, and with a plain reference reader over the whole text written from the
// rules of the capture format. All three must read the same records and fail at the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "player/csv.hpp"

namespace {

using namespace kelva;

using Record = std::vector<std::string>;

void require(bool condition) {
    if (!condition) std::abort();
}

struct Reading {
    std::vector<Record> records;
    bool failed = false;
    bool operator==(const Reading&) const = default;
};

Reading withReader(std::string_view text, std::size_t piece, std::size_t buffer) {
    kelva::player::TextSource source(text, piece);
    kelva::player::CsvReader reader(source, buffer);
    Reading reading;
    for (;;) {
        auto more = reader.next();
        if (!more) {
            reading.failed = true;
            require(more.error().message.starts_with("Malformed CSV on line "));
            require(!reader.next());  // an error ends the reading for good
            return reading;
        }
        if (!*more) return reading;
        Record record;
        for (std::size_t i = 0; i < reader.size(); ++i) record.emplace_back(reader[i]);
        reading.records.push_back(std::move(record));
    }
}

// The rules, one character at a time over the whole text.
Reading reference(std::string_view text) {
    Reading reading;
    std::size_t p = 0, perRecord = 0;
    const std::size_t n = text.size();
    const auto failed = [&] {
        reading.failed = true;
        return reading;
    };
    for (;;) {
        while (p < n) {  // empty lines; a CR that ends the input is dropped
            if (text[p] == '\n')
                ++p;
            else if (text[p] == '\r' && (p + 1 == n || text[p + 1] == '\n'))
                p += p + 1 == n ? 1 : 2;
            else
                break;
        }
        if (p == n) return reading;
        Record record;
        for (bool more = true; more;) {
            std::string field;
            if (p < n && text[p] == '"') {
                ++p;
                for (;;) {
                    if (p == n) return failed();
                    if (text[p] == '"') {
                        if (p + 1 < n && text[p + 1] == '"') {
                            field += '"';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    if (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n') {
                        field += '\n';
                        p += 2;
                    } else if (text[p] == '\r' && p + 1 == n) {
                        ++p;
                    } else {
                        field += text[p++];
                    }
                }
                if (p == n) {
                    more = false;
                } else if (text[p] == ',') {
                    ++p;
                } else if (text[p] == '\n') {
                    ++p;
                    more = false;
                } else if (text[p] == '\r' && (p + 1 == n || text[p + 1] == '\n')) {
                    p += p + 1 == n ? 1 : 2;
                    more = false;
                } else {
                    return failed();
                }
            } else {
                const std::size_t start = p;
                while (p < n && text[p] != ',' && text[p] != '\n' && text[p] != '"') ++p;
                if (p < n && text[p] == '"') return failed();
                field = text.substr(start, p - start);
                if (p < n && text[p] == ',') {
                    ++p;
                } else {
                    if (!field.empty() && field.back() == '\r') field.pop_back();
                    if (p < n) ++p;
                    more = false;
                }
            }
            record.push_back(std::move(field));
        }
        if (perRecord == 0) perRecord = record.size();
        if (record.size() != perRecord) return failed();
        reading.records.push_back(std::move(record));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Reading whole = withReader(text, size + 1, 1 << 16);
    require(whole == reference(text));
    // Tiny pieces for small inputs; a record is read again from its start after every piece.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % (size < 1024 ? 13 : 4096);
    require(withReader(text, piece, 16) == whole);
    return 0;
}
