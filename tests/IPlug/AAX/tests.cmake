# Tests of the AAX binding against a fake AAX host. Included by
# tests/CMakeLists.txt. Every *_test.cpp here links the plug-in built on the
# AAX binding (vz_plugin_aax), never the headless build of the same class;
# the headless binding's renderer (vz2-render) renders the reference the
# AAX render must equal.
vz_glob_tests(IPlug/AAX
              LIBS vz_testsupport vz_plugin_aax vz_iplug_aax vz_aaxlayer vz_plugin_files vz_iplug vz_engine vz_tables
              DEPENDS vz2-render
              DEFINES VZ_RENDER_TOOL="$<TARGET_FILE:vz2-render>")
