/*
 * Adds a function to the bindings before registering its document script, and answers a message
 * only when handling it yields a settling script.
 */
#include "host/window_host.hpp"

namespace kelva::host {

core::Result<void> WindowHost::bind(std::string_view name, NativeFunction function) {
    if (auto added = bindings_.add(name, std::move(function)); !added) return added;
    return addDocumentScript(bindingScript(name, postExpression()));
}

void WindowHost::receive(std::string_view message) {
    if (const auto settle = bindings_.handle(message)) runScript(*settle);
}

}  // namespace kelva::host
