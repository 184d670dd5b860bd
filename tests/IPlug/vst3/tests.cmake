# Tests of the VST3 binding. Included by tests/CMakeLists.txt.
#  - every *_test.cpp here links the plug-in built on the VST3 binding
#    (vz_plugin_vst3 and its factory), never the headless build of the same
#    class; it gets its own small test support (allocation tripwire, render
#    checks) for that reason;
#  - the real host: Ardour 7.3's scanner and two headless Ardour sessions
#    (host/ardour-host-test.sh), in builds without sanitizers (the host
#    cannot load a sanitized module).
if(NOT TARGET vz_plugin_vst3)
  return() # VZ_BUILD_VST3 is off
endif()
set(vz_vst3_support_srcs ${CMAKE_CURRENT_SOURCE_DIR}/support/AllocCounter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/AllocWrap.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/RenderCheck.cpp)
add_library(vz_vst3_testsupport STATIC ${vz_vst3_support_srcs})
target_include_directories(vz_vst3_testsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(vz_vst3_testsupport PUBLIC vz_options GTest::gtest)
target_link_options(vz_vst3_testsupport INTERFACE "LINKER:--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free"
                    "LINKER:--undefined=__wrap_malloc")
target_compile_definitions(vz_vst3_testsupport PRIVATE VZ_WRAP_ALLOC=1)

vz_glob_tests(IPlug/vst3 LIBS vz_vst3_testsupport vz_vst3_factory vz_plugin_vst3 vz_vst3_testhost
              DEPENDS vz_vst3_plugin
              DEFINES VZ_VST3_BUNDLE="${VZ_VST3_BUNDLE_DIR}/VirizuZividiz2.vst3")

if(NOT VZ_SANITIZE)
  add_test(NAME vst3_ardour_host
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/IPlug/vst3/host/ardour-host-test.sh
                   ${VZ_VST3_BUNDLE_DIR}/VirizuZividiz2.vst3 ${CMAKE_CURRENT_BINARY_DIR}/vst3/bundles/ToyGainWrongIid.vst3)
  set_tests_properties(vst3_ardour_host PROPERTIES LABELS "host" TIMEOUT 300)
endif()
