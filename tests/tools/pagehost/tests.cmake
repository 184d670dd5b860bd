# The page host's tests link its library and run its program.
vz_glob_tests(tools/pagehost LIBS vz_testsupport vz_pagehost ${VZ_ALL_LIBS} DEPENDS vz2-pagehost
              DEFINES VZ_PAGEHOST_EXE="$<TARGET_FILE:vz2-pagehost>")
target_include_directories(test_tools_pagehost_pagehost_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/plugin)
