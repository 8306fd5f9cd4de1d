#pragma once

// The system's own JSON codec. What it writes is byte-exact (escapes, number form,
// member order, indentation), because saves compare encodings byte for byte; what it
// reads into records is strict about types and lenient about the letter case of names.

#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "core/result.hpp"

namespace kelva::core::json {

enum class Layout { compact, indented };

Result<std::string> encode(const State& value, Layout layout);
Result<std::string> encode(const Status& value, Layout layout);
Result<std::string> encode(const Inspection& value, Layout layout);
Result<std::string> encode(const Flags& value, Layout layout);

// The compact encoding of a value as the inside of a JSON string literal: quote() of
// encode(value, Layout::compact) without its quotation marks, written in one pass.
Result<std::string> encodeEscaped(const State& value);
Result<std::string> encodeEscaped(const Status& value);
Result<std::string> encodeEscaped(const Inspection& value);
Result<std::string> encodeEscaped(const Flags& value);

// A text as a JSON string literal, quotes included.
std::string quote(std::string_view text);

// Appends `text` to `out` as a JSON string literal, quotes included.
void appendQuoted(std::string& out, std::string_view text);

// Each reads exactly one JSON value (white space around it allowed) into a new record.
Result<State> decodeState(std::string_view text);
Result<Request> decodeRequest(std::string_view text);
Result<std::string> decodeString(std::string_view text);

// The raw texts of the elements of a text that is one JSON array.
Result<std::vector<std::string_view>> arrayElements(std::string_view text);

// The page's call `[token, request]`, read in one pass over the text: a request can carry
// a megabyte of flag JSON, which is then gone through once. Its errors' positions count
// from the start of the whole text.
struct PageCall {
    std::string token;
    Request request;
};
Result<PageCall> decodePageCall(std::string_view text);

}  // namespace kelva::core::json
