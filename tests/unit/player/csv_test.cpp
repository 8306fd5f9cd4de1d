// The strict CSV reader: records, quoting, line ends, and its format errors,
// each read whole and in pieces of every small size, so records that cross the reader's
// buffer are read the same way.
#include "player/csv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using namespace kelva;

using kelva::player::CsvReader;
using kelva::player::TextSource;
using Records = std::vector<std::vector<std::string>>;

// Every record, or "error: " and the reader's error text.
std::variant<Records, std::string> readAll(std::string_view text, std::size_t piece, std::size_t buffer = 16) {
    // The piece argument sets how much of the text one read hands over, and the buffer argument
    // sets the reader's starting size, so the two can be varied independently.
    player::TextSource source(text, piece);
    player::CsvReader reader(source, buffer);
    Records records;
    for (;;) {
        // next() has three outcomes: an error, false at the end of the input, or true with a
        // record that size() and operator[] then describe.
        auto more = reader.next();
        if (!more) return "error: " + more.error().message;
        if (!*more) return records;
        std::vector<std::string> fields;
        // Each field is copied into an owned string, so the collected records do not depend on
        // what the reader does with its storage on the next call.
        for (std::size_t i = 0; i < reader.size(); ++i) fields.emplace_back(reader[i]);
        records.push_back(std::move(fields));
    }
}

// An empty records list means the input holds no record at all, which differs from a record with
// one empty field.
struct Good {
    std::string name;
    std::string text;
    Records records;
};

class CsvRecords : public ::testing::TestWithParam<Good> {};

TEST_P(CsvRecords, ReadTheSameInEveryPieceSize) {
    const Good& c = GetParam();
    // Piece size 1 delivers the CR and LF of one line end, or the two halves of a doubled
    // quotation mark, in separate reads. The largest size delivers each text in one read.
    for (std::size_t piece : {1, 2, 3, 5, 7, 64, 1 << 20}) {
        for (std::size_t buffer : {16, 4096}) {
            const auto got = readAll(c.text, piece, buffer);
            // The message calls std::get on the string, which would throw for a successful read.
            // That is harmless because the streamed part is evaluated only when the assertion
            // fails.
            ASSERT_TRUE(std::holds_alternative<Records>(got)) << std::get<std::string>(got) << " piece " << piece;
            EXPECT_EQ(std::get<Records>(got), c.records) << "piece " << piece << " buffer " << buffer;
        }
    }
}

// A CR LF inside quotes is read as a plain LF, so "c\r\nd" gives "c\nd", while a lone CR stays. A
// byte order mark is kept as part of the first field. The name becomes part of the test's name, so
// it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvRecords,
    ::testing::Values(
        Good{"Empty", "", {}}, Good{"OnlyEmptyLines", "\n\r\n\n", {}},
        Good{"Plain", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        Good{"NoFinalLineEnd", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        Good{"CrLf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        Good{"CrBeforeTheEndOfInputIsDropped", "a,b\r\n1,2\r", {{"a", "b"}, {"1", "2"}}},
        Good{"LoneCrIsData", "a\rb,c\n", {{"a\rb", "c"}}},
        Good{"EmptyLinesAreSkipped", "a,b\n\n\r\n1,2\n\n", {{"a", "b"}, {"1", "2"}}},
        Good{"EmptyFields", ",\n,\n", {{"", ""}, {"", ""}}}, Good{"TrailingEmptyField", "a,\n", {{"a", ""}}},
        Good{"LeadingSpacesKept", " a , b \n", {{" a ", " b "}}},
        Good{"Quoted", "\"a,b\",\"c\"\"d\"\n", {{"a,b", "c\"d"}}}, Good{"QuotedEmpty", "\"\",x\n", {{"", "x"}}},
        Good{"QuotedLineBreaks", "\"a\nb\",\"c\r\nd\"\r\n", {{"a\nb", "c\nd"}}},
        Good{"QuotedLoneCr", "\"a\rb\"\n", {{"a\rb"}}}, Good{"QuotedAtEndOfInput", "x,\"y\"", {{"x", "y"}}},
        Good{"QuotedThenCrLf", "\"x\"\r\n\"y\"\r", {{"x"}, {"y"}}}, Good{"OnlyQuotes", "\"\"\"\"\n", {{"\""}}},
        Good{"SpaceOnlyLineIsARecord", " \n", {{" "}}},
        Good{"Utf8AndBom", "\xEF\xBB\xBFname,\xC5\xBE\n", {{"\xEF\xBB\xBFname", "\xC5\xBE"}}}),
    [](const auto& tested) { return tested.param.name; });

// The error is stored without the "error: " prefix, which the test adds before comparing.
struct Bad {
    std::string name;
    std::string text;
    std::string error;
};

class CsvErrors : public ::testing::TestWithParam<Bad> {};

TEST_P(CsvErrors, AreReportedWithTheirLine) {
    const Bad& c = GetParam();
    for (std::size_t piece : {1, 2, 3, 7, 1 << 20}) {
        const auto got = readAll(c.text, piece);
        ASSERT_TRUE(std::holds_alternative<std::string>(got)) << "piece " << piece;
        EXPECT_EQ(std::get<std::string>(got), "error: " + c.error) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvErrors,
    ::testing::Values(
        Bad{"FewerFields", "a,b,c\n1,2\n", "Malformed CSV on line 2: 2 fields where the first record has 3."},
        Bad{"MoreFields", "a\n\n1,2\n", "Malformed CSV on line 3: 2 fields where the first record has 1."},
        Bad{"BareQuote", "a,b\n1,x\"y\n",
            "Malformed CSV on line 2, column 4: a quotation mark inside an unquoted field."},
        Bad{"QuoteAfterSpace", " \"a\"\n",
            "Malformed CSV on line 1, column 2: a quotation mark inside an unquoted field."},
        Bad{"StrayQuoteInQuoted", "\"a\"b\n",
            "Malformed CSV on line 1, column 3: a stray quotation mark inside a quoted field."},
        Bad{"QuoteThenSpace", "\"a\" ,b\n",
            "Malformed CSV on line 1, column 3: a stray quotation mark inside a quoted field."},
        Bad{"QuoteThenLoneCr", "\"a\"\rb\n",
            "Malformed CSV on line 1, column 3: a stray quotation mark inside a quoted field."},
        Bad{"StrayQuoteOnALaterLine", "x\n\"a\nb\"c\n",
            "Malformed CSV on line 3, column 2: a stray quotation mark inside a quoted field."},
        Bad{"UnclosedQuote", "a\n\"b\n",
            "Malformed CSV on line 2: a quoted field is not closed before the end of the input."},
        Bad{"UnclosedQuoteWithCr", "\"b\r",
            "Malformed CSV on line 1: a quoted field is not closed before the end of the input."}),
    [](const auto& tested) { return tested.param.name; });

// The last line, "3", would be a valid one-field record, so the second failure shows that the
// reader does not resume after an error.
TEST(CsvReader, ErrorEndsTheReading) {
    player::TextSource source("a\n1,2\n3\n");
    player::CsvReader reader(source);
    ASSERT_TRUE(reader.next().value());
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.next());
}

TEST(CsvReader, SourceErrorsArePassedOnUnchanged) {
    class Failing : public kelva::player::ByteSource {
    public:
        kelva::core::Result<std::size_t> read(std::span<char> buffer) override {
            // The first read delivers one complete record and every later read fails, so the error
            // can only surface after that record.
            if (given) return kelva::core::fail("read frames.csv: Input/output error");
            given = true;
            buffer[0] = 'a';
            buffer[1] = '\n';
            return std::size_t{2};
        }
        bool given = false;
    } source;
    player::CsvReader reader(source);
    ASSERT_TRUE(reader.next().value());
    auto failed = reader.next();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "read frames.csv: Input/output error");
}

TEST(CsvReader, LongRecordsGrowTheBufferUpToALimit) {
    const std::string wide(100000, 'x');
    auto got = readAll(wide + "," + wide + "\n", 4096, 16);
    ASSERT_TRUE(std::holds_alternative<Records>(got));
    EXPECT_EQ(std::get<Records>(got), (Records{{wide, wide}}));

    const std::string huge(player::CsvReader::maxRecordBytes + 10, 'y');
    got = readAll("a\n" + huge, 1 << 20, 4096);
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    EXPECT_EQ(std::get<std::string>(got), "error: Malformed CSV on line 2: a record longer than 16 MiB.");
}

}  // namespace
