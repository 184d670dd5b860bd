# Small helpers that keep the per-folder CMake files out of the way: sources
# are globbed, so adding a file to a subsystem folder is all it takes.

include(${CMAKE_CURRENT_LIST_DIR}/VzThreadedCases.cmake)

# vz_unity_build(<target>...)
# Compiles a library's sources in batches of eight, one translation unit per
# batch: every lane compiles the same headers (the standard library, JSON)
# once per batch instead of once per file. The sources keep their file-local
# names apart (no two define the same name in an anonymous namespace).
function(vz_unity_build)
  set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# vz_library(<name> DIRS <dir>... [DEPS <target>...])
function(vz_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(dir ${ARG_DIRS})
    file(GLOB dir_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND srcs ${dir_srcs})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC vz_options ${ARG_DEPS})
    vz_unity_build(${name})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vz_options ${ARG_DEPS})
  endif()
  foreach(dir ${ARG_DIRS})
    if(srcs)
      target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/${dir})
    else()
      target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/${dir})
    endif()
  endforeach()
endfunction()

# Every project library, for tests and tools that want the lot.
set(VZ_ALL_LIBS vz_plugin vz_plugin_files vz_iplug vz_engine vz_dsp vz_dspold vz_tables CACHE INTERNAL "")

# vz_glob_tests(<folder relative to tests/> [LIBS <lib>...] [DEPENDS <target>...]
#               [DEFINES <definition>...] [FILES <name>_test.cpp...])
# Each <name>_test.cpp becomes one GoogleTest executable registered with
# CTest. Files named *_mt_test.cpp exercise threads: they get the label
# "threaded", which the ThreadSanitizer build runs (some files only in part,
# below). LIBS replaces the usual link set (the test support and every
# project library).
#
# FILES limits the folder's tests to the files named; EXCLUDE leaves the
# files named out (a folder whose tests need two link sets calls this twice).
function(vz_glob_tests reldir)
  cmake_parse_arguments(ARG "" "" "LIBS;DEPENDS;DEFINES;FILES;EXCLUDE" ${ARGN})
  if(NOT ARG_LIBS)
    set(ARG_LIBS vz_testsupport ${VZ_ALL_LIBS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${reldir}/*_test.cpp)
  if(ARG_FILES)
    list(TRANSFORM ARG_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/${reldir}/)
    set(tests ${ARG_FILES})
  endif()
  foreach(f ${ARG_EXCLUDE})
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${reldir}/${f})
  endforeach()
  string(REPLACE "/" "_" prefix "${reldir}")
  foreach(src ${tests})
    # A test of POSIX behaviour (file modes, symbolic links, signals) carries
    # the line "// vz-platform: posix"; the Windows build leaves it out.
    if(WIN32)
      file(STRINGS ${src} posix_marker REGEX "^// vz-platform: posix" LIMIT_COUNT 1)
      if(posix_marker)
        continue()
      endif()
    endif()
    get_filename_component(stem ${src} NAME_WE)
    set(target test_${prefix}_${stem})
    string(REPLACE "test_._" "test_" target ${target})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target} PRIVATE VZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ${ARG_DEFINES})
    if(VZ_TEST_OPT)
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${VZ_TEST_OPT}>)
    endif()
    if(TARGET vz_test_pch)
      target_precompile_headers(${target} REUSE_FROM vz_test_pch)
    endif()
    if(ARG_DEPENDS)
      add_dependencies(${target} ${ARG_DEPENDS})
    endif()
    set(labels unit)
    set(tsan_filter "")
    # Files that start threads without being about threads (a worker that a
    # constructor starts, say) carry the line "// vz-label: threaded" so the
    # ThreadSanitizer build runs them too. A file labelled
    # "// vz-label: threaded-cases" runs there only its cases marked
    # "// vz-threaded-case: <what runs beside the test's thread>" on the line
    # above their TEST line, and not at all when none is: VzThreadedCases.cmake
    # says which cases take the mark, and test_tsan_lane_cases checks it.
    file(STRINGS ${src} threaded_marker REGEX "^// vz-label: threaded" LIMIT_COUNT 1)
    if(stem MATCHES "_mt_test$")
      set(labels threaded)
      add_dependencies(vz_threaded_tests ${target})
    elseif(threaded_marker MATCHES "^// vz-label: threaded-cases")
      # The marks choose the filter: a change to them configures anew.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
      vz_threaded_cases(${src} tsan_filter)
      if(tsan_filter)
        set(labels unit threaded)
        add_dependencies(vz_threaded_tests ${target})
      endif()
    elseif(threaded_marker)
      set(labels unit threaded)
      add_dependencies(vz_threaded_tests ${target})
    endif()
    set(run_args)
    if(tsan_filter AND VZ_SANITIZE MATCHES "thread")
      set(run_args "--gtest_filter=${tsan_filter}")
    endif()
    add_test(NAME ${target} COMMAND ${target} ${run_args} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES LABELS "${labels}" TIMEOUT 600)
  endforeach()
endfunction()

# vz_glob_benchmarks(<folder relative to bench/>)
function(vz_glob_benchmarks reldir)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${reldir}/*_bench.cpp)
  foreach(src ${benches})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src})
    target_link_libraries(bench_${stem} PRIVATE ${VZ_ALL_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
    target_compile_definitions(bench_${stem} PRIVATE VZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endforeach()
endfunction()
