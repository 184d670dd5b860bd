# Set-up of the Windows lane (mingw-w64, tests under Wine), included by the
# top-level CMakeLists.txt when cross-compiling for Windows.
#
# - nlohmann-json: the build machine's header-only copy, through a folder
#   that holds nothing but it (the machine's /usr/include must not reach
#   the Windows compiler).
# - GoogleTest: built from the build machine's source package
#   (/usr/src/googletest, Debian's googletest) with the Windows compiler.
# - The Wine prefix the tests run in: build/<preset>/wineprefix, made on
#   first use by scripts/wine-run.

find_path(VZ_HOST_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(vz_json_dir ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${vz_json_dir})
file(CREATE_LINK ${VZ_HOST_JSON_INCLUDE}/nlohmann ${vz_json_dir}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${vz_json_dir})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

if(VZ_BUILD_TESTS)
  set(VZ_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
  if(NOT EXISTS ${VZ_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources at ${VZ_GOOGLETEST_SOURCE} (install Debian's googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VZ_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()

# Every test program runs as
#   scripts/wine-run <build>/wineprefix program.exe ...
set(VZ_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${VZ_WINEPREFIX})
