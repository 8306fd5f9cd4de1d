#include "app/bridge.hpp"

#include "core/json.hpp"

namespace kelva::app {
namespace {

core::Result<std::string> encodeReply(const Reply& reply, ReplyForm form) {
    return std::visit(
        [form](const auto& value) -> core::Result<std::string> {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>) {
                return std::string("null");
            } else if (form == ReplyForm::escaped) {
                return core::json::encodeEscaped(value);
            } else {
                return core::json::encode(value, core::json::Layout::compact);
            }
        },
        reply);
}

}  // namespace

core::Result<std::string> Bridge::native(std::string_view token, const core::Request& request, ReplyForm form) {
    if (token != token_) return core::fail("Invalid document.");
    auto reply = app_.call(request);
    if (!reply) return core::fail(reply.error());
    return encodeReply(*reply, form);
}

// A well-formed call is read in one pass. Anything else is read argument by argument,
// whose errors say which argument is at fault and where in it.
core::Result<std::string> Bridge::callFromPage(std::string_view arguments, ReplyForm form) {
    if (auto call = core::json::decodePageCall(arguments)) return native(call->token, call->request, form);
    auto elements = core::json::arrayElements(arguments);
    if (!elements) return core::fail(elements.error());
    if (elements->size() != 2) return core::fail("The page must pass exactly two arguments: the token and a request.");
    auto token = core::json::decodeString((*elements)[0]);
    if (!token) return core::fail(token.error());
    auto req = core::json::decodeRequest((*elements)[1]);
    if (!req) return core::fail(req.error());
    return native(*token, *req, form);
}

}  // namespace kelva::app
