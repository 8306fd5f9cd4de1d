#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kelva::core {

// An error carries the text the page shows, unchanged. `notFound` lets callers tell a
// missing file from every other failure without parsing the text.
struct Error {
    std::string message;
    bool notFound = false;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace kelva::core
