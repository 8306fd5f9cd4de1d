# Dependencies between the folders run one way. Each layer is a library that compiles
# against a view of the tree holding only its own folder and the folders of the layers
# below it, and links only to those layers; an include against the arrow fails to build.
#
#   kelva_layer(<target> <folder> [<layer below> ...])
function(kelva_layer target folder)
  set(sees ${folder})
  foreach(below IN LISTS ARGN)
    get_target_property(below_sees ${below} KELVA_SEES)
    list(APPEND sees ${below_sees})
    target_link_libraries(${target} PRIVATE ${below})
  endforeach()
  list(REMOVE_DUPLICATES sees)
  set_target_properties(${target} PROPERTIES KELVA_SEES "${sees}")
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${view})
  foreach(seen IN LISTS sees)
    if(NOT IS_SYMLINK ${view}/${seen})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${seen} ${view}/${seen} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
endfunction()
