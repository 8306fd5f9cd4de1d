/*
 * Builds an error's text and its not-found mark from the errno value passed in; pathError only
 * turns the path into UTF-8 and leaves the rest to systemError.
 */
#include "platform/linux/system_error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace kelva::platform {

core::Error systemError(std::string_view operation, std::string_view subject, int code) {
    return core::Error{std::string(operation) + " " + std::string(subject) + ": " + std::strerror(code),
                       code == ENOENT};
}

core::Error pathError(std::string_view operation, const core::Path& path, int code) {
    return systemError(operation, core::utf8(path), code);
}

}  // namespace kelva::platform
