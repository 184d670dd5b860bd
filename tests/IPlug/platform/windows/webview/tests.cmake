# The Windows web view. Included by tests/CMakeLists.txt.
#  - Linux lane (with the page build): the scripts the web view injects into
#    every document, run in Chromium (keyscripts.test.mjs, on the page
#    harness of tests/plugin/webui/page/).
#  - Windows lane: one test program against the fake WebView2 runtime, which
#    is built as WebView2Loader.dll beside it, where the web view looks for
#    the loader.
if(NOT WIN32)
  if(TARGET vz_page_fixtures)
    add_test(NAME windows_webview_keyscripts
             COMMAND ${VZ_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/keyscripts.test.mjs
             WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(windows_webview_keyscripts PROPERTIES
      LABELS "page"
      TIMEOUT 300
      ENVIRONMENT "VZ_PAGE_FIXTURES=${VZ_PAGE_FIXTURES};VZ_PAGE_ARTEFACTS=${PROJECT_BINARY_DIR}/page/artefacts")
  endif()
  return()
endif()

set(vz_webview_test_dir ${CMAKE_CURRENT_BINARY_DIR}/windows_webview)
add_library(vz_fake_webview2 SHARED ${PROJECT_SOURCE_DIR}/webview2/fakeruntime/FakeWebView2Runtime.cpp)
set_target_properties(vz_fake_webview2 PROPERTIES OUTPUT_NAME WebView2Loader PREFIX ""
                      RUNTIME_OUTPUT_DIRECTORY ${vz_webview_test_dir})
target_include_directories(vz_fake_webview2 PUBLIC ${PROJECT_SOURCE_DIR}/webview2/fakeruntime)
target_link_libraries(vz_fake_webview2 PRIVATE vz_options ole32)

file(GLOB vz_webview_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(test_windows_webview ${vz_webview_tests})
set_target_properties(test_windows_webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${vz_webview_test_dir})
target_include_directories(test_windows_webview PRIVATE ${PROJECT_SOURCE_DIR}/IPlug/platform/windows
                           ${PROJECT_SOURCE_DIR}/webview2)
target_link_libraries(test_windows_webview PRIVATE vz_iplug_win vz_fake_webview2 GTest::gtest GTest::gtest_main)
add_test(NAME test_windows_webview COMMAND test_windows_webview WORKING_DIRECTORY ${vz_webview_test_dir})
# A crash under wine ends the run at once (the wine prefix shows no crash dialog).
set_tests_properties(test_windows_webview PROPERTIES LABELS unit TIMEOUT 300)
