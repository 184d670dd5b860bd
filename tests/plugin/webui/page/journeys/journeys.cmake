# User journeys: the real plug-in in the page host (tools/pagehost) and the
# editor page in Chromium, joined by tools/pagehost/relay.mjs. One CTest
# entry per journey file, so they run side by side; the longest tests of
# the run, they are started first (COST).
if(TARGET vz2-pagehost AND TARGET vz_page_fixtures)
  foreach(journey headphones room custom)
    add_test(NAME page_journeys_${journey}
             COMMAND ${VZ_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/${journey}.test.mjs
             WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(page_journeys_${journey} PROPERTIES
      LABELS "page"
      TIMEOUT 600
      COST 60
      ENVIRONMENT "VZ_PAGEHOST_EXE=$<TARGET_FILE:vz2-pagehost>;VZ_PAGE_ARTEFACTS=${PROJECT_BINARY_DIR}/page/artefacts")
  endforeach()
endif()
