# Test programs that the ThreadSanitizer lane runs in part.
#
# A test source with the line "// vz-label: threaded-cases" is a program
# whose cases mostly drive one thread through a reader, a table, a file rule
# or the audio path; the default and ASan+UBSan lanes run it whole. The
# ThreadSanitizer lane runs only its cases that have, on the line just above
# their TEST, TEST_F or TEST_P line, the line
#   // vz-threaded-case: <what runs beside the test's thread>
# (vz_glob_tests gives the program a --gtest_filter of them there); with no
# case marked it leaves the program out and does not build it.
#
# Mark a case that starts a thread of its own (busy threads, a second
# writer), sends a signal, sets a timer, or whose point is what another
# thread does beside the one under test: a trace of the ray-traced room that
# runs while blocks render or that a block waits for, the DSP mutex held by
# the UI side, a per-thread setting. The test support's pipe and FIFO feeders
# (FileKinds.h) start a thread that only writes the input's bytes: a case
# needs no mark for them.
#
# Run as a script, this file checks that rule as far as words show it:
#   cmake -DVZ_TESTS_DIR=<the tests folder> -P cmake/VzThreadedCases.cmake
# (the test test_tsan_lane_cases) fails for an unmarked case of such a
# program whose body starts a thread (std::thread, std::jthread, std::async,
# pthread_create), sends a signal (kill, raise, pthread_kill, sigqueue) or
# sets a timer (alarm, setitimer, timer_create); for a mark in a program not
# labelled so, or in a *_mt_test.cpp (which runs whole); and lists the cases
# the lane runs of each such program. Given -DVZ_PROGRAMS_DIR=<the folder of
# the built test programs>, it also asks each such program that is built
# which of its cases the filter selects (--gtest_list_tests), and fails
# unless that is every marked case: a filter that selects nothing passes
# silently otherwise.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.22)
endif()

# What starts a thread, sends a signal or sets a timer, in a case's body.
string(CONCAT VZ_THREAD_WORDS "std::j?thread[^A-Za-z0-9_]|std::async|pthread_create|"
       "pthread_kill|sigqueue|timer_create|setitimer|[^A-Za-z0-9_](kill|raise|alarm)\\(")

# vz_threaded_cases(<source> <filter variable> [NAMES <variable>]
#                   [UNMARKED <variable>])
# Sets the filter variable to the --gtest_filter value of the marked cases
# of <source> (empty when none is marked); NAMES names a variable that gets
# them as a list of "Suite.Name"; UNMARKED one that gets the unmarked cases
# whose bodies hold one of VZ_THREAD_WORDS, each as "Suite.Name (word)".
function(vz_threaded_cases src filter_var)
  cmake_parse_arguments(ARG "" "NAMES;UNMARKED" "" ${ARGN})
  file(READ "${src}" text)
  # Read as text, not as a CMake list: no separators, no brackets that
  # would hold one.
  string(REPLACE ";" " " text "\n${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  set(test_line "(TEST|TEST_F|TEST_P)\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)")
  string(REGEX MATCHALL "\n// vz-threaded-case:" marks "${text}")
  string(REGEX MATCHALL "\n// vz-threaded-case:[^\n]*\n${test_line}" marked "${text}")
  list(LENGTH marks mark_count)
  list(LENGTH marked marked_count)
  if(NOT mark_count EQUAL marked_count)
    message(FATAL_ERROR "${src}: a \"// vz-threaded-case:\" line stands just above the TEST, TEST_F or "
                        "TEST_P line of the case it marks")
  endif()
  set(names)
  set(filter)
  foreach(m IN LISTS marked)
    string(REGEX MATCH "${test_line}" m "${m}")
    list(APPEND names "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
    if(CMAKE_MATCH_1 STREQUAL "TEST_P")
      list(APPEND filter "*/${CMAKE_MATCH_2}.${CMAKE_MATCH_3}/*")
    else()
      list(APPEND filter "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
    endif()
  endforeach()
  list(JOIN filter ":" filter)
  set(${filter_var} "${filter}" PARENT_SCOPE)
  if(ARG_NAMES)
    set(${ARG_NAMES} "${names}" PARENT_SCOPE)
  endif()

  if(ARG_UNMARKED)
    # One piece per case, from its TEST line; its body ends at the first
    # line that starts with "}".
    string(REGEX REPLACE "\n(TEST|TEST_F|TEST_P)\\(" "\n;\\1(" pieces "${text}")
    list(POP_FRONT pieces)
    set(found)
    foreach(piece IN LISTS pieces)
      string(REGEX MATCH "^${test_line}" m "${piece}")
      set(name "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      if(name IN_LIST names)
        continue()
      endif()
      string(FIND "${piece}" "\n}" end)
      if(end GREATER -1)
        string(SUBSTRING "${piece}" 0 ${end} piece)
      endif()
      string(REGEX REPLACE "//[^\n]*" "" piece "${piece}")
      string(REGEX MATCH "${VZ_THREAD_WORDS}" word "${piece}")
      if(word)
        string(REGEX REPLACE "^[^A-Za-z]" "" word "${word}")
        list(APPEND found "${name} (${word})")
      endif()
    endforeach()
    set(${ARG_UNMARKED} "${found}" PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT IS_DIRECTORY "${VZ_TESTS_DIR}")
    message(FATAL_ERROR "usage: cmake -DVZ_TESTS_DIR=<the tests folder> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  file(GLOB_RECURSE sources "${VZ_TESTS_DIR}/*_test.cpp")
  list(SORT sources)
  set(problems)
  set(in_part 0)
  foreach(src IN LISTS sources)
    file(RELATIVE_PATH rel "${VZ_TESTS_DIR}" "${src}")
    file(STRINGS "${src}" label REGEX "^// vz-label: threaded" LIMIT_COUNT 1)
    file(STRINGS "${src}" mark REGEX "^// vz-threaded-case:" LIMIT_COUNT 1)
    if(label MATCHES "^// vz-label: threaded-cases" AND NOT src MATCHES "_mt_test\\.cpp$")
      math(EXPR in_part "${in_part} + 1")
      vz_threaded_cases("${src}" filter NAMES names UNMARKED unmarked)
      if(filter)
        list(JOIN names " " shown)
        message(STATUS "ThreadSanitizer lane runs of ${rel}: ${shown}")
      else()
        message(STATUS "ThreadSanitizer lane leaves out ${rel}")
      endif()
      # The program as vz_glob_tests names it, where it is built.
      get_filename_component(reldir "${rel}" DIRECTORY)
      get_filename_component(stem "${rel}" NAME_WE)
      string(REPLACE "/" "_" program "test_${reldir}_${stem}")
      string(REPLACE "test__" "test_" program "${program}")
      if(filter AND VZ_PROGRAMS_DIR AND EXISTS "${VZ_PROGRAMS_DIR}/${program}")
        execute_process(COMMAND "${VZ_PROGRAMS_DIR}/${program}" --gtest_list_tests "--gtest_filter=${filter}"
                        OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
        # "Suite." (or "Prefix/Suite.") lines, each followed by its "  Name"
        # (or "  Name/0  # GetParam() = ...") lines.
        string(REGEX REPLACE "[];[]" " " listing "${listing}")
        string(REPLACE "\n" ";" listing "${listing}")
        set(selected)
        foreach(line IN LISTS listing)
          if(line MATCHES "^([^ ].*)\\.$")
            set(suite "${CMAKE_MATCH_1}")
          elseif(line MATCHES "^  ([^ ]+)")
            list(APPEND selected "${suite}.${CMAKE_MATCH_1}")
          endif()
        endforeach()
        foreach(name IN LISTS names)
          string(REPLACE "." "\\." pattern "${name}")
          set(hit "${selected}")
          list(FILTER hit INCLUDE REGEX "(^|/)${pattern}(/|$)")
          if(NOT listed EQUAL 0 OR NOT hit)
            list(APPEND problems "${rel}: ${program} --gtest_filter=${filter} does not select ${name}")
          endif()
        endforeach()
      endif()
      foreach(u IN LISTS unmarked)
        string(CONCAT problem "${rel}: ${u} runs something beside the test's thread, and without a "
                      "\"// vz-threaded-case:\" line above it the ThreadSanitizer lane leaves it out")
        list(APPEND problems "${problem}")
      endforeach()
    elseif(src MATCHES "_mt_test\\.cpp$" AND (mark OR label MATCHES "^// vz-label: threaded-cases"))
      string(CONCAT problem "${rel}: a *_mt_test.cpp runs whole under ThreadSanitizer, without "
                    "\"// vz-label: threaded-cases\" or \"// vz-threaded-case:\" lines")
      list(APPEND problems "${problem}")
    elseif(mark)
      string(CONCAT problem "${rel}: \"// vz-threaded-case:\" marks cases only in a program labelled "
                    "\"// vz-label: threaded-cases\"")
      list(APPEND problems "${problem}")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "${problems}")
  endif()
  message(STATUS "${in_part} test programs labelled \"threaded-cases\": no unmarked case of them starts a "
                 "thread, sends a signal or sets a timer")
endif()
