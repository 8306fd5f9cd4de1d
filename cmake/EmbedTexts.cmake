# Writes the page template, style sheet, script and the editor's bundle (EDITOR) as C++ raw
# string literals. Each text is split into adjacent literals of at most 8000 bytes, which
# the compiler joins.
set(out "// Generated from ui/; edit those files instead.\n#include \"ui/page.hpp\"\n\nnamespace kelva::ui {\n")
foreach(pair "${DIR}/page.html;pageTemplate" "${DIR}/style.css;styleSheet" "${DIR}/script.js;pageScript"
        "${EDITOR};editorScript")
  list(GET pair 0 file)
  list(GET pair 1 name)
  file(READ "${file}" text)
  string(LENGTH "${text}" length)
  string(APPEND out "\nconst std::string_view ${name} =")
  set(offset 0)
  while(offset LESS length)
    string(SUBSTRING "${text}" ${offset} 8000 piece)
    string(APPEND out "\n    R\"kelva(${piece})kelva\"")
    math(EXPR offset "${offset} + 8000")
  endwhile()
  if(length EQUAL 0)
    string(APPEND out " \"\"")
  endif()
  string(APPEND out ";\n")
endforeach()
string(APPEND out "\n}  // namespace kelva::ui\n")
file(WRITE "${OUT}" "${out}")
