#pragma once

#include <string>

#include "app/application.hpp"
#include "core/result.hpp"
#include "platform/platform.hpp"

namespace kelva::app {

// `LOCALAPPDATA` joined with "Kelvadrome", created with owner-only access.
core::Result<core::Path> createDataFolder(platform::Platform& platform);

// The data folder, created, and the application that works on it.
core::Result<Application> openApplication(platform::Platform& platform);

// 64 lower-case hexadecimal digits from 32 bytes of the cryptographic source.
core::Result<std::string> makeRequestToken(platform::Platform& platform);

// The page: template, style sheet and script (carrying the token) in one left-to-right
// pass, so nothing inside the inserted texts is ever replaced. The script is the editor's
// bundle followed by the page script.
std::string assembleDocument(std::string_view token);

// The same with another script in place of the page's, for test pages that must run
// under the page's own template and policy.
std::string assembleDocumentWithScript(std::string_view token, std::string_view script);

// The editor's bundle followed by `script`, as the page's one script element holds them.
std::string withEditor(std::string_view script);

}  // namespace kelva::app
