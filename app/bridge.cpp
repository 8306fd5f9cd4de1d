#include "app/bridge.hpp"

#include "app/json.hpp"

namespace kelva {
namespace {

Result<std::string> encodeReply(const Reply& reply) {
    return std::visit(
        [](const auto& value) -> Result<std::string> {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>) {
                return std::string("null");
            } else {
                return json::encode(value, json::Layout::compact);
            }
        },
        reply);
}

}  // namespace

Result<std::string> Bridge::native(std::string_view token, const request& req) {
    if (token != token_) return fail("Invalid document.");
    auto reply = app_.call(req);
    if (!reply) return fail(reply.error());
    return encodeReply(*reply);
}

Result<std::string> Bridge::callFromPage(std::string_view arguments) {
    auto elements = json::arrayElements(arguments);
    if (!elements) return fail(elements.error());
    if (elements->size() != 2) return fail("The page must pass exactly two arguments: the token and a request.");
    auto token = json::decodeString((*elements)[0]);
    if (!token) return fail(token.error());
    auto req = json::decodeRequest((*elements)[1]);
    if (!req) return fail(req.error());
    return native(*token, *req);
}

}  // namespace kelva
