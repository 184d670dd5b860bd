# Cross-compiles for Windows x64 with Debian's mingw-w64 (the POSIX-threads
# flavour, g++-mingw-w64-x86-64-posix, so std::thread and std::mutex work),
# against its own Windows headers and import libraries. Programs are linked
# statically (C and C++ run time, winpthreads), so a test executable runs in
# a bare Wine prefix with no DLL of the compiler beside it.
#
# Test executables run through Wine: the project sets
# CMAKE_CROSSCOMPILING_EMULATOR (cmake/WindowsLane.cmake) to scripts/wine-run
# with the build's own Wine prefix, and CMake puts it in front of every test
# command.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VZ_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VZ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VZ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VZ_MINGW_PREFIX}-windres)
set(CMAKE_AR ${VZ_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VZ_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Look for headers and libraries in the mingw-w64 tree only; programs
# (python3, bash) come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
