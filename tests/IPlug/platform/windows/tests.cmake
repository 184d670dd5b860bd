# Tests of the Windows platform layer, in Windows builds only. Included by
# tests/CMakeLists.txt.
#  - WinTimer_test, WinWindow_test: the whole Windows layer (vz_iplug_win):
#    the message-loop timer, real windows, the window's DPI, and a DLL built
#    with the AAX module's DllMain;
#  - every other *_test.cpp here: the headless build (vz_iplug and the
#    plug-in class) on the Windows system layer, as the portable tests link
#    it; WinFolders_test carries the program's own resources.
set(vz_win_tests ${CMAKE_CURRENT_SOURCE_DIR}/IPlug/platform/windows)
vz_glob_tests(IPlug/platform/windows FILES WinTimer_test.cpp WinWindow_test.cpp
              LIBS vz_iplug_win DEPENDS vz_test_dllmain
              DEFINES VZ_TEST_DLL="$<TARGET_FILE_NAME:vz_test_dllmain>")
vz_glob_tests(IPlug/platform/windows EXCLUDE WinTimer_test.cpp WinWindow_test.cpp)
target_sources(test_IPlug_platform_windows_WinFolders_test PRIVATE ${vz_win_tests}/resources/WinTestResources.rc)
target_include_directories(test_IPlug_platform_windows_WinFolders_test PRIVATE ${vz_win_tests}/resources
                           ${CMAKE_CURRENT_SOURCE_DIR}/plugin ${CMAKE_CURRENT_SOURCE_DIR}/plugin/userfiles)

# A DLL whose module entry is the AAX module's DllMain, loaded by
# WinWindow_test (beside the test programs).
add_library(vz_test_dllmain MODULE ${vz_win_tests}/resources/DllProbe.cpp $<TARGET_OBJECTS:vz_win_dllmain>)
set_target_properties(vz_test_dllmain PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(vz_test_dllmain PRIVATE vz_options)
