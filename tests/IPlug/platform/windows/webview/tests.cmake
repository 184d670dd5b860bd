# The Windows web view against the fake WebView2 runtime: one test program
# and the fake built as WebView2Loader.dll beside it, where the web view
# looks for the loader. Windows lane only.
if(NOT WIN32)
  return()
endif()

set(vz_webview_test_dir ${CMAKE_CURRENT_BINARY_DIR}/windows_webview)
add_library(vz_fake_webview2 SHARED ${PROJECT_SOURCE_DIR}/webview2/fakeruntime/FakeWebView2Runtime.cpp)
set_target_properties(vz_fake_webview2 PROPERTIES OUTPUT_NAME WebView2Loader PREFIX ""
                      RUNTIME_OUTPUT_DIRECTORY ${vz_webview_test_dir})
target_include_directories(vz_fake_webview2 PUBLIC ${PROJECT_SOURCE_DIR}/webview2/fakeruntime)
target_link_libraries(vz_fake_webview2 PRIVATE vz_options ole32)

file(GLOB vz_webview_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/IPlug/platform/windows/webview/*_test.cpp)
add_executable(test_windows_webview ${vz_webview_tests})
set_target_properties(test_windows_webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${vz_webview_test_dir})
# The framework on the whole Windows layer (its web view is the one tested).
target_link_libraries(test_windows_webview PRIVATE vz_iplug_win vz_fake_webview2 GTest::gtest GTest::gtest_main)
target_include_directories(test_windows_webview PRIVATE ${PROJECT_SOURCE_DIR}/IPlug/platform/windows
                           ${PROJECT_SOURCE_DIR}/webview2)
add_test(NAME test_windows_webview COMMAND test_windows_webview WORKING_DIRECTORY ${vz_webview_test_dir})
set_tests_properties(test_windows_webview PROPERTIES LABELS unit TIMEOUT 600)
