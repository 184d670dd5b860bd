# Tests of the macOS platform layer (IPlug/platform/macos/, see its README).
# Included by tests/CMakeLists.txt.
#
# The layer's decisions and the RBJ filter set, natively, on the headless
# framework:
vz_glob_tests(IPlug/platform/macos
              LIBS vz_testsupport vz_macos ${VZ_ALL_LIBS}
              FILES MacWebViewRules_test.cpp MacFolderRules_test.cpp RbjFilterBank_test.cpp)
