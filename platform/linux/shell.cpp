// The desktop's stand-ins for the Windows shell: GIO's default handler of a URL scheme
// (its desktop entry's command line and that entry's quoting rules), GIO's launch of the
// default handler of an address, and the search of PATH.
#include <gio/gio.h>
#include <unistd.h>

#include "platform/system_platform.hpp"

namespace kelva::platform {
namespace {

// Takes the text of a GLib error and frees it.
std::string consume(GError* error, std::string_view fallback) {
    std::string text = error && error->message ? error->message : std::string(fallback);
    if (error) g_error_free(error);
    return text;
}

}  // namespace

core::Result<std::string> SystemPlatform::protocolCommand(std::string_view scheme) {
    const std::string name(scheme);
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(name.c_str());
    if (!handler) return core::fail("No application is registered for " + name + ": addresses.");
    const char* line = g_app_info_get_commandline(handler);
    std::optional<std::string> command;
    if (line) command = line;
    g_object_unref(handler);
    if (!command) return core::fail("The handler of " + name + ": addresses has no command line.");
    return *command;
}

core::Result<std::vector<std::string>> SystemPlatform::splitCommandLine(std::string_view commandLine) {
    const std::string text(commandLine);
    int count = 0;
    char** parts = nullptr;
    GError* error = nullptr;
    if (!g_shell_parse_argv(text.c_str(), &count, &parts, &error))
        return core::fail(consume(error, "Unreadable command line."));
    std::vector<std::string> arguments(parts, parts + count);
    g_strfreev(parts);
    return arguments;
}

core::Result<void> SystemPlatform::openAddress(std::string_view address) {
    const std::string text(address);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
        return core::fail(consume(error, "The address could not be opened."));
    }
    return {};
}

std::optional<core::Path> SystemPlatform::findOnPath(std::string_view name) {
    const auto folders = environment("PATH");
    if (!folders || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::string_view rest = *folders;
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry means the current folder, and a relative one depends on it: neither counts.
        if (folder.starts_with('/')) {
            const core::Path candidate = core::pathFromUtf8(folder) / core::pathFromUtf8(name);
            const auto kind = fileKind(candidate, true);
            if (kind && *kind == FileKind::regular && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace kelva::platform
