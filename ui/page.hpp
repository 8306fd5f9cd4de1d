#pragma once

#include <string_view>

namespace kelva::ui {

extern const std::string_view pageTemplate;
extern const std::string_view styleSheet;
extern const std::string_view pageScript;

}  // namespace kelva::ui
