# Tests of our VST3 layer. Included by tests/CMakeLists.txt.
#  - the toy bundles: ToyGain as it should be, and ToyGainWrongIid with the
#    identifiers in the wrong byte order (a build hosts must refuse);
#  - every *_test.cpp here, with the layer, the test host and the bundle
#    folder (VZ_TEST_BUNDLE_DIR);
#  - with a mingw-w64 compiler at hand: the layer compiled for Windows x64,
#    whose compile-time checks hold the Windows identifier bytes and result
#    codes.
set(vz_toy_dir ${CMAKE_CURRENT_BINARY_DIR}/vst3/bundles)
vz_vst3_bundle(vz_toygain ToyGain DIR ${vz_toy_dir}
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vst3/toyplug/ToyGain.cpp LIBS vz_vst3)
target_include_directories(vz_toygain PRIVATE ${PROJECT_SOURCE_DIR}/vst3/entry)

# The broken build compiles the layer itself with the flipped byte order.
vz_vst3_bundle(vz_toygain_wrongiid ToyGainWrongIid DIR ${vz_toy_dir}
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vst3/toyplug/ToyGain.cpp ${VZ_VST3_LAYER_SOURCES}
               LIBS vz_options)
target_compile_definitions(vz_toygain_wrongiid PRIVATE VZ_VST3_WRONG_IID_ORDER=1)
target_include_directories(vz_toygain_wrongiid PRIVATE ${PROJECT_SOURCE_DIR}/vst3 ${PROJECT_SOURCE_DIR}/vst3/helpers
                           ${PROJECT_SOURCE_DIR}/vst3/entry)

vz_glob_tests(vst3 LIBS vz_testsupport ${VZ_ALL_LIBS} vz_vst3_testhost
              DEPENDS vz_toygain vz_toygain_wrongiid
              DEFINES VZ_TEST_BUNDLE_DIR="${vz_toy_dir}")

find_program(VZ_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(VZ_MINGW_CXX AND NOT VZ_SANITIZE)
  string(JOIN " " vz_win_srcs ${VZ_VST3_LAYER_SOURCES} ${VZ_VST3_ENTRY_SOURCE}
         ${CMAKE_CURRENT_SOURCE_DIR}/vst3/windows_layout_check.cpp)
  add_test(NAME vst3_layer_windows_syntax
           COMMAND bash -c "for f in ${vz_win_srcs}; do '${VZ_MINGW_CXX}' -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I'${PROJECT_SOURCE_DIR}' -I'${PROJECT_SOURCE_DIR}/vst3' \"$f\" || exit 1; done")
  set_tests_properties(vst3_layer_windows_syntax PROPERTIES LABELS unit)
endif()
