#pragma once

#include <string_view>

namespace kelva::ui {

extern const std::string_view pageTemplate;
extern const std::string_view styleSheet;
extern const std::string_view pageScript;
// The inspector's editor (ui/editor/), bundled when the program is built; it goes before
// the page script in the document's one script element.
extern const std::string_view editorScript;

}  // namespace kelva::ui
