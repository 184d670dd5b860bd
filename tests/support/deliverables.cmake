# Shared by the checks of the plug-in modules as hosts load them
# (tests/IPlug/vst3/deliverable, tests/IPlug/AAX/deliverable). Included once.
#
# vz_deliverable_check: the header the checks share (DeliverableCheck.h).
# VZ_DELIVERABLE_REFERENCE_DIR: where the native build writes its renders and
#   the states it used, and where the Windows build reads them.
# In the Windows build, the fixture vz_deliverable_reference makes sure the
#   native build's checks have run: it builds them in the native build tree
#   (VZ_NATIVE_BUILD_DIR, the default preset's) and runs them there.
include_guard(GLOBAL)

add_library(vz_deliverable_check INTERFACE)
target_include_directories(vz_deliverable_check INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vz_deliverable_check INTERFACE nlohmann_json::nlohmann_json)

if(WIN32)
  set(VZ_NATIVE_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/default CACHE PATH
      "Native build tree whose deliverable checks render the references the Windows checks compare with")
  set(VZ_DELIVERABLE_REFERENCE_DIR ${VZ_NATIVE_BUILD_DIR}/tests/deliverable-reference)
  add_test(NAME deliverable_linux_reference
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/native-reference.sh ${PROJECT_SOURCE_DIR} ${VZ_NATIVE_BUILD_DIR})
  set_tests_properties(deliverable_linux_reference PROPERTIES
                       FIXTURES_SETUP vz_deliverable_reference LABELS "unit;deliverable" TIMEOUT 1200)
else()
  set(VZ_DELIVERABLE_REFERENCE_DIR ${CMAKE_BINARY_DIR}/tests/deliverable-reference)
endif()

# The fake WebView2 runtime's declarations, for the Windows checks' editor.
if(WIN32)
  target_include_directories(vz_deliverable_check INTERFACE ${PROJECT_SOURCE_DIR}/webview2/fakeruntime)
endif()
