#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kelva::core {

// Removes leading and trailing white space as Unicode defines it (in UTF-8).
std::string_view trimSpace(std::string_view text);

// A place ID: 1 to 19 decimal digits without a leading zero.
bool isPlaceID(std::string_view text);

// A Player version folder name: "version-" and at least one hexadecimal digit.
bool isVersionFolderName(std::string_view text);

// Bytes as lower-case hexadecimal digits, high half first.
std::string hexText(std::span<const std::byte> bytes);

}  // namespace kelva::core
