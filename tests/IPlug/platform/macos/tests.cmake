# Tests of the macOS platform layer (IPlug/platform/macos/, see its README).
# Included by tests/CMakeLists.txt. The layer's portable part is built on
# POSIX systems only (not in the Windows lane).
if(NOT TARGET vz_macos)
  return()
endif()

# The layer's decisions and the RBJ filter set, natively, on the headless
# framework:
vz_glob_tests(IPlug/platform/macos
              LIBS vz_testsupport vz_macos ${VZ_ALL_LIBS}
              FILES MacWebViewRules_test.cpp MacFolderRules_test.cpp RbjFilterBank_test.cpp
                    MacEditorQueue_test.cpp)

# The timer on the CoreFoundation stand-in. It defines Timer::NewRepeating
# itself, so it links the framework only for what the timer uses (the
# console lines), never the headless platform's timer.
vz_glob_tests(IPlug/platform/macos
              LIBS vz_macos_timer vz_iplug
              FILES MacTimer_test.cpp)

# The Objective-C++ files, compiled by clang.
find_program(VZ_CLANGXX NAMES clang++ clang++-14)
if(NOT VZ_CLANGXX)
  message(WARNING "clang++ not found: the macOS layer's Objective-C++ files are not checked")
  return()
endif()
file(GLOB vz_macos_mm CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/IPlug/platform/macos/*.mm)
set(vz_macos_includes -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/IPlug
    -I${PROJECT_SOURCE_DIR}/IPlug/platform/macos)

# Every .mm, syntax only, against our Apple interface headers (applelayer/),
# with automatic reference counting as the plug-in builds them: a selector,
# type or signature that drifts from those headers fails here.
foreach(mm ${vz_macos_mm})
  get_filename_component(stem ${mm} NAME_WE)
  add_test(NAME macos_syntax_${stem}
           COMMAND ${VZ_CLANGXX} -fsyntax-only -x objective-c++ -std=c++17 -fobjc-arc -fblocks
                   -fobjc-runtime=macosx-10.15 -Wall -Wextra -Werror
                   -isystem ${PROJECT_SOURCE_DIR}/applelayer ${vz_macos_includes} ${mm})
  set_tests_properties(macos_syntax_${stem} PROPERTIES LABELS unit)
endforeach()

# The user files' calls of the system (UserFileIO.cpp, SettingsFolder.cpp;
# the rest of plugin/userfiles/ reaches the system through them) as the
# macOS build compiles them, syntax only, on this system's C library with
# the calls macOS does not have made unavailable (MacPosix.h): a Linux call
# outside its Linux branch fails here as on a Mac.
add_test(NAME macos_syntax_userfiles
         COMMAND ${VZ_CLANGXX} -fsyntax-only -x c++ -std=c++17 -U__linux__ -U__linux -Ulinux -U__gnu_linux__
                 -D__APPLE__ -D__MACH__ -Wall -Wextra -Werror
                 -include ${CMAKE_CURRENT_SOURCE_DIR}/IPlug/platform/macos/MacPosix.h
                 -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/IPlug -I${PROJECT_SOURCE_DIR}/plugin/userfiles
                 ${PROJECT_SOURCE_DIR}/plugin/userfiles/UserFileIO.cpp
                 ${PROJECT_SOURCE_DIR}/plugin/userfiles/SettingsFolder.cpp)
set_tests_properties(macos_syntax_userfiles PROPERTIES LABELS unit)

# Every Objective-C method the layer implements is declared by the
# frameworks (applelayer/) or the layer itself: an optional delegate method
# spelled unlike the framework's compiles, but is never called.
add_test(NAME macos_selectors
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/IPlug/platform/macos/check_selectors.py
                 ${PROJECT_SOURCE_DIR}/applelayer ${PROJECT_SOURCE_DIR}/IPlug/platform/macos)
set_tests_properties(macos_selectors PROPERTIES LABELS unit)

# The Foundation-only files, compiled for real against GNUstep's Foundation
# (manual reference counting, GNU runtime) and run by a test.
find_program(VZ_GNUSTEP_CONFIG gnustep-config)
if(NOT VZ_GNUSTEP_CONFIG)
  message(WARNING "gnustep-config not found: the macOS layer's Foundation files are not run")
  return()
endif()
execute_process(COMMAND ${VZ_GNUSTEP_CONFIG} --variable=GNUSTEP_SYSTEM_HEADERS
                OUTPUT_VARIABLE vz_gnustep_headers OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${VZ_GNUSTEP_CONFIG} --base-libs
                OUTPUT_VARIABLE vz_gnustep_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(vz_gnustep_libs UNIX_COMMAND "${vz_gnustep_libs}")
# GNUstep's headers take the runtime header objc/objc.h from GCC's own
# include folder, which clang does not search: a folder holding only a link
# to it keeps GCC's other headers out of clang's way.
execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE vz_gcc_include
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(vz_objc_dir ${CMAKE_CURRENT_BINARY_DIR}/gnustep-objc)
file(MAKE_DIRECTORY ${vz_objc_dir})
file(CREATE_LINK ${vz_gcc_include}/objc ${vz_objc_dir}/objc SYMBOLIC)

# Compiles each .mm of ARGN for GNUstep into an object file, with the extra
# compiler flags in the variable named by flags_var; the objects go to out_var.
function(vz_gnustep_objects out_var flags_var)
  set(objs)
  foreach(mm ${ARGN})
    get_filename_component(stem ${mm} NAME_WE)
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/gnustep-objs/${stem}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gnustep-objs
      COMMAND ${VZ_CLANGXX} -c -x objective-c++ -std=c++17 -O1 -g -fPIC -fobjc-runtime=gcc -fexceptions
              -fobjc-exceptions -fconstant-string-class=NSConstantString -DGNUSTEP -DGNUSTEP_BASE_LIBRARY=1
              -DGNU_RUNTIME=1 -Wall -Wextra -Werror ${${flags_var}} -isystem ${vz_gnustep_headers}
              -isystem ${vz_objc_dir} ${vz_macos_includes} -I${CMAKE_CURRENT_SOURCE_DIR}/IPlug/platform/macos
              -MD -MF ${obj}.d ${mm} -o ${obj}
      DEPFILE ${obj}.d
      DEPENDS ${mm}
      COMMENT "Compiling ${stem}.mm against GNUstep")
    list(APPEND objs ${obj})
  endforeach()
  set(${out_var} ${objs} PARENT_SCOPE)
endfunction()

set(vz_no_flags)
vz_gnustep_objects(vz_gnustep_objs vz_no_flags
                   ${PROJECT_SOURCE_DIR}/IPlug/platform/macos/WebViewFoundation.mm
                   ${PROJECT_SOURCE_DIR}/IPlug/platform/macos/MacFolders.mm
                   ${CMAKE_CURRENT_SOURCE_DIR}/IPlug/platform/macos/FoundationProbe.mm)

vz_glob_tests(IPlug/platform/macos
              LIBS vz_testsupport vz_macos vz_iplug
              FILES MacFoundation_gnustep_test.cpp)
target_sources(test_IPlug_platform_macos_MacFoundation_gnustep_test PRIVATE ${vz_gnustep_objs})
target_link_libraries(test_IPlug_platform_macos_MacFoundation_gnustep_test PRIVATE ${vz_gnustep_libs})
set_tests_properties(test_IPlug_platform_macos_MacFoundation_gnustep_test PROPERTIES
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/IPlug/platform/macos/gnustep-lsan.supp")

# The page's alert box (PageAlert.mm) on GNUstep with the AppKit stand-in of
# applelayer/standin/. AppKit's completion handlers are blocks, so this needs
# clang's blocks and their runtime (libBlocksRuntime). GNUstep's headers
# include the runtime's header as objc/blocks_runtime.h, which a folder of
# our own maps to Block.h.
find_library(VZ_BLOCKS_RUNTIME BlocksRuntime)
find_path(VZ_BLOCK_H Block.h)
if(NOT VZ_BLOCKS_RUNTIME OR NOT VZ_BLOCK_H)
  message(WARNING "libBlocksRuntime not found: the macOS page alert is not run")
  return()
endif()
set(vz_blocks_dir ${CMAKE_CURRENT_BINARY_DIR}/gnustep-blocks)
file(WRITE ${vz_blocks_dir}/objc/blocks_runtime.h "#include <Block.h>\n")
# Our AppKit declarations (applelayer/AppKit) on GNUstep's Foundation, which
# comes first on the search path.
set(vz_alert_flags -fblocks -isystem ${vz_blocks_dir} -idirafter ${PROJECT_SOURCE_DIR}/applelayer
    -I${PROJECT_SOURCE_DIR}/applelayer/standin)
vz_gnustep_objects(vz_alert_objs vz_alert_flags
                   ${PROJECT_SOURCE_DIR}/IPlug/platform/macos/PageAlert.mm
                   ${PROJECT_SOURCE_DIR}/applelayer/standin/AppKitStandIn.mm
                   ${CMAKE_CURRENT_SOURCE_DIR}/IPlug/platform/macos/AlertProbe.mm)
vz_glob_tests(IPlug/platform/macos
              LIBS vz_testsupport vz_macos vz_iplug
              FILES MacPageAlert_gnustep_test.cpp)
target_sources(test_IPlug_platform_macos_MacPageAlert_gnustep_test PRIVATE ${vz_alert_objs})
target_include_directories(test_IPlug_platform_macos_MacPageAlert_gnustep_test PRIVATE
                           ${PROJECT_SOURCE_DIR}/applelayer/standin)
# GNUstep's Foundation brings an older blocks runtime of its own, whose
# Block_copy leaves the blocks clang makes for Objective-C on the stack:
# libBlocksRuntime comes first, so that its functions are the ones bound.
target_link_libraries(test_IPlug_platform_macos_MacPageAlert_gnustep_test PRIVATE ${VZ_BLOCKS_RUNTIME}
                      ${vz_gnustep_libs})
set_tests_properties(test_IPlug_platform_macos_MacPageAlert_gnustep_test PROPERTIES
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/IPlug/platform/macos/gnustep-lsan.supp")
