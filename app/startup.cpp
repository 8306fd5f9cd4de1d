#include "app/startup.hpp"

#include <array>

#include "ui/page.hpp"

namespace kelva {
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

Result<Path> createDataFolder(Platform& platform) {
    const auto base = platform.environment("LOCALAPPDATA");
    if (!base || base->empty()) return fail("LOCALAPPDATA is not set.");
    const Path folder = pathFromUtf8(*base) / "Kelvadrome";
    if (auto made = platform.createFolders(folder, true); !made) return fail(made.error());
    return folder;
}

Result<std::string> makeRequestToken(Platform& platform) {
    std::array<std::byte, 32> bytes{};
    if (auto filled = platform.randomBytes(bytes); !filled) return fail(filled.error());
    return hexText(bytes);
}

std::string assembleDocument(std::string_view token) { return assembleDocumentWithScript(token, ui::pageScript); }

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

}  // namespace kelva
