# The editor page in a real browser (Chromium through playwright-core, both
# installed by scripts/setup): Node's test runner runs each *.test.mjs here
# against the page and the fixtures the build writes (tools/CMakeLists.txt).
# One CTest entry per file, so they run side by side; they mostly wait on
# the browser, so they are started first (COST). Screenshots go to
# build/<preset>/page/artefacts.
if(TARGET vz_page_fixtures)
  file(GLOB vz_page_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.mjs)
  foreach(file ${vz_page_tests})
    get_filename_component(stem ${file} NAME_WE)
    add_test(NAME page_browser_${stem}
             COMMAND ${VZ_NODE} --test ${file}
             WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(page_browser_${stem} PROPERTIES
      LABELS "page"
      TIMEOUT 600
      COST 30
      ENVIRONMENT "VZ_PAGE_FIXTURES=${VZ_PAGE_FIXTURES};VZ_PAGE_ARTEFACTS=${PROJECT_BINARY_DIR}/page/artefacts")
  endforeach()
endif()
