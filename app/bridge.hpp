#pragma once

#include <string>
#include <string_view>

#include "app/application.hpp"

namespace kelva {

// The native end of the page's one function. A call must carry the token that was put
// into this run's page, so no other document can reach the user's files.
class Bridge {
public:
    Bridge(std::string token, application& app) : token_(std::move(token)), app_(app) {}

    // The reply as compact JSON text, or the error the page shows.
    Result<std::string> native(std::string_view token, const request& req);

    // Decodes the page's arguments, `[token, request]` as one JSON array, and calls
    // `native`; malformed arguments are refused without reaching it.
    Result<std::string> callFromPage(std::string_view arguments);

private:
    std::string token_;
    application& app_;
};

}  // namespace kelva
