# The VST3 plug-in as a host loads it (the built bundle, not the plug-in
# linked in). Included by tests/CMakeLists.txt.
#  - native builds: the Linux bundle, and the renderer that makes the states;
#    the test writes what it rendered to the reference folder;
#  - the Windows build: the DLL under Wine, compared with the native
#    build's references (tests/support/deliverables.cmake).
if(NOT TARGET vz_vst3_plugin)
  return() # VZ_BUILD_VST3 is off
endif()
include(${CMAKE_CURRENT_SOURCE_DIR}/support/deliverables.cmake)

if(WIN32)
  vz_glob_tests(IPlug/vst3/deliverable LIBS vz_vst3_testhost vz_deliverable_check
                DEPENDS vz_vst3_plugin vz_fake_webview2
                DEFINES VZ_FAKE_WEBVIEW2_LOADER="$<TARGET_FILE:vz_fake_webview2>" VZ_PAGE_HTML="${VZ_PAGE_HTML}"
                        VZ_VST3_BUNDLE="${VZ_VST3_BUNDLE_DIR}/VirizuZividiz2.vst3"
                        VZ_DELIVERABLE_REFERENCE_DIR="${VZ_DELIVERABLE_REFERENCE_DIR}")
  set_tests_properties(test_IPlug_vst3_deliverable_Vst3Deliverable_test PROPERTIES
                       FIXTURES_REQUIRED vz_deliverable_reference LABELS "unit;deliverable")
  # The DLL's tables: exactly the three entry points, only system DLLs.
  add_test(NAME vst3_windows_dll_tables
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/support/check-windows-dll.sh ${CMAKE_OBJDUMP}
                   $<TARGET_FILE:vz_vst3_plugin> GetPluginFactory InitDll ExitDll)
  set_tests_properties(vst3_windows_dll_tables PROPERTIES LABELS "unit;deliverable")
else()
  vz_glob_tests(IPlug/vst3/deliverable LIBS vz_vst3_testhost vz_deliverable_check
                DEPENDS vz_vst3_plugin vz2-render
                DEFINES VZ_VST3_BUNDLE="${VZ_VST3_BUNDLE_DIR}/VirizuZividiz2.vst3"
                        VZ_DELIVERABLE_REFERENCE_DIR="${VZ_DELIVERABLE_REFERENCE_DIR}"
                        VZ_RENDER_TOOL="$<TARGET_FILE:vz2-render>")
endif()
