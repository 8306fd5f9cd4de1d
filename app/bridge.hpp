#pragma once

#include <string>
#include <string_view>

#include "app/application.hpp"

namespace kelva::app {

// How a reply is written: as JSON text, or as the inside of a JSON string literal that
// holds that text, which is how the harness puts a reply into its answer line.
enum class ReplyForm { json, escaped };

// The native end of the page's one function. A call must carry the token that was put
// into this run's page, so no other document can reach the user's files.
class Bridge {
public:
    Bridge(std::string token, Application& app) : token_(std::move(token)), app_(app) {}

    // The reply as compact JSON text, or the error the page shows.
    core::Result<std::string> native(std::string_view token, const core::Request& request,
                                     ReplyForm form = ReplyForm::json);

    // Decodes the page's arguments, `[token, request]` as one JSON array, and calls
    // `native`; malformed arguments are refused without reaching it.
    core::Result<std::string> callFromPage(std::string_view arguments, ReplyForm form = ReplyForm::json);

private:
    std::string token_;
    Application& app_;
};

}  // namespace kelva::app
