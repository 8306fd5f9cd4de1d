# Copied into a build folder whose tests join another folder's CTest run. Every test
# file below its tests/ is included by its absolute path, because the relative `subdirs`
# entries of those files would be looked up in the other folder.
file(GLOB_RECURSE kelva_test_files "${CMAKE_CURRENT_LIST_DIR}/tests/CTestTestfile.cmake")
foreach(kelva_test_file IN LISTS kelva_test_files)
  include("${kelva_test_file}")
endforeach()
