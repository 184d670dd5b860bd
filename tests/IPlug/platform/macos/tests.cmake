# Tests of the macOS platform layer (IPlug/platform/macos/, see its README).
# Included by tests/CMakeLists.txt.
#
# The layer's decisions and the RBJ filter set, natively, on the headless
# framework:
vz_glob_tests(IPlug/platform/macos
              LIBS vz_testsupport vz_macos ${VZ_ALL_LIBS}
              FILES MacWebViewRules_test.cpp MacFolderRules_test.cpp RbjFilterBank_test.cpp)

# The timer on the CoreFoundation stand-in. It defines Timer::NewRepeating
# itself, so it links the framework only for what the timer uses (the
# console lines), never the headless platform's timer.
vz_glob_tests(IPlug/platform/macos
              LIBS vz_macos_timer vz_iplug
              FILES MacTimer_test.cpp)
