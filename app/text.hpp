#pragma once

#include <string_view>

namespace kelva {

// Removes leading and trailing white space as Unicode defines it (in UTF-8).
std::string_view trimSpace(std::string_view text);

// A place ID: 1 to 19 decimal digits without a leading zero.
bool isPlaceID(std::string_view text);

// A Player version folder name: "version-" and at least one hexadecimal digit.
bool isVersionFolderName(std::string_view text);

}  // namespace kelva
