#pragma once

#include <string>

#include "app/result.hpp"
#include "platform/platform.hpp"

namespace kelva {

// `LOCALAPPDATA` joined with "Kelvadrome", created with owner-only access.
Result<Path> createDataFolder(Platform& platform);

// 64 lower-case hexadecimal digits from 32 bytes of the cryptographic source.
Result<std::string> makeRequestToken(Platform& platform);

// The page: template, style sheet and script (carrying the token) in one left-to-right
// pass, so nothing inside the inserted texts is ever replaced.
std::string assembleDocument(std::string_view token);

// The same with another script in place of the page's, for test pages that must run
// under the page's own template and policy.
std::string assembleDocumentWithScript(std::string_view token, std::string_view script);

}  // namespace kelva
