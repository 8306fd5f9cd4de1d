#include "app/startup.hpp"

#include <array>

#include "core/file_names.hpp"
#include "core/text.hpp"
#include "ui/page.hpp"

namespace kelva::app {
namespace {

std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    for (std::size_t at; (at = text.find(placeholder)) != std::string_view::npos;) {
        out.append(text.substr(0, at)).append(value);
        text.remove_prefix(at + placeholder.size());
    }
    return out.append(text);
}

}  // namespace

core::Result<core::Path> createDataFolder(platform::Platform& platform) {
    const auto base = platform.environment("LOCALAPPDATA");
    if (!base || base->empty()) return core::fail("LOCALAPPDATA is not set.");
    const core::Path folder = core::pathFromUtf8(*base) / core::dataFolderName;
    if (auto made = platform.createFolders(folder, true); !made) return core::fail(made.error());
    return folder;
}

core::Result<Application> openApplication(platform::Platform& platform) {
    auto folder = createDataFolder(platform);
    if (!folder) return core::fail(folder.error());
    return Application(platform, std::move(*folder));
}

core::Result<std::string> makeRequestToken(platform::Platform& platform) {
    std::array<std::byte, 32> bytes{};
    if (auto filled = platform.randomBytes(bytes); !filled) return core::fail(filled.error());
    return core::hexText(bytes);
}

std::string assembleDocument(std::string_view token) {
    return assembleDocumentWithScript(token, withEditor(ui::pageScript));
}

std::string withEditor(std::string_view script) {
    std::string both(ui::editorScript);
    both += '\n';
    both += script;
    return both;
}

std::string assembleDocumentWithScript(std::string_view token, std::string_view scriptTemplate) {
    const std::string script = replaceAll(scriptTemplate, "__KEY__", token);
    std::string_view page = ui::pageTemplate;
    std::string out;
    for (;;) {
        const std::size_t css = page.find("/*CSS*/");
        const std::size_t js = page.find("/*JS*/");
        const std::size_t at = std::min(css, js);
        if (at == std::string_view::npos) break;
        out.append(page.substr(0, at));
        out.append(at == css ? ui::styleSheet : std::string_view(script));
        page.remove_prefix(at + (at == css ? 7 : 6));
    }
    return out.append(page);
}

}  // namespace kelva::app
