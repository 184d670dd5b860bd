# The AAX plug-in as a host loads it (the built module, not the plug-in
# linked in). Included by tests/CMakeLists.txt.
#  - native builds: the same module built for Linux (a test module; no AAX
#    host runs on Linux), and the renderer that makes the states; the test
#    writes what it rendered to the reference folder;
#  - the Windows build: the deliverable DLL under Wine, compared with the
#    native build's references (tests/support/deliverables.cmake).
include(${CMAKE_CURRENT_SOURCE_DIR}/support/deliverables.cmake)

set(vz_check test_IPlug_AAX_deliverable_AAXDeliverable_test)
if(WIN32)
  vz_glob_tests(IPlug/AAX/deliverable LIBS vz_aaxlayer vz_deliverable_check
                DEPENDS vz_aax_plugin vz_fake_webview2
                DEFINES VZ_FAKE_WEBVIEW2_LOADER="$<TARGET_FILE:vz_fake_webview2>" VZ_PAGE_HTML="${VZ_PAGE_HTML}"
                        VZ_AAX_MODULE="${CMAKE_BINARY_DIR}/aax/VirizuZividiz2.aaxplugin"
                        VZ_DELIVERABLE_REFERENCE_DIR="${VZ_DELIVERABLE_REFERENCE_DIR}")
  set_tests_properties(${vz_check} PROPERTIES FIXTURES_REQUIRED vz_deliverable_reference LABELS "unit;deliverable")
  # The DLL's tables: only the effect description, only system DLLs.
  add_test(NAME aax_windows_dll_tables
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/support/check-windows-dll.sh ${CMAKE_OBJDUMP}
                   $<TARGET_FILE:vz_aax_plugin> GetEffectDescriptions)
  set_tests_properties(aax_windows_dll_tables PROPERTIES LABELS "unit;deliverable")
else()
  vz_aax_module(vz_aax_test_module VirizuZividiz2 DIR ${CMAKE_CURRENT_BINARY_DIR}/aax)
  vz_glob_tests(IPlug/AAX/deliverable LIBS vz_aaxlayer vz_deliverable_check ${CMAKE_DL_LIBS}
                DEPENDS vz_aax_test_module vz2-render
                DEFINES VZ_AAX_MODULE="${CMAKE_CURRENT_BINARY_DIR}/aax/VirizuZividiz2.aaxplugin"
                        VZ_DELIVERABLE_REFERENCE_DIR="${VZ_DELIVERABLE_REFERENCE_DIR}"
                        VZ_RENDER_TOOL="$<TARGET_FILE:vz2-render>")
endif()
target_include_directories(${vz_check} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/IPlug/AAX ${PROJECT_SOURCE_DIR}/IPlug/AAX)
