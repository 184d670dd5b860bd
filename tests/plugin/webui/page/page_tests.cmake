# The editor page in a real browser (Chromium through playwright-core, both
# installed by scripts/setup): Node's test runner runs every *.test.mjs here
# against the page and the fixtures the build writes (tools/CMakeLists.txt).
# One CTest entry; screenshots go to build/<preset>/page/artefacts.
if(TARGET vz_page_fixtures)
  file(GLOB vz_page_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.mjs)
  add_test(NAME page_browser_tests
           COMMAND ${VZ_NODE} --test ${vz_page_tests}
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(page_browser_tests PROPERTIES
    LABELS "page"
    TIMEOUT 600
    ENVIRONMENT "VZ_PAGE_FIXTURES=${VZ_PAGE_FIXTURES};VZ_PAGE_ARTEFACTS=${PROJECT_BINARY_DIR}/page/artefacts")
endif()
