# The VST3 binding's Windows-only parts, in the Windows build under Wine.
# Included by tests/CMakeLists.txt.
if(NOT WIN32 OR NOT TARGET vz_plugin_vst3)
  return()
endif()
vz_glob_tests(IPlug/vst3/windows LIBS vz_plugin_vst3)
