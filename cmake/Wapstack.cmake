# Build helpers shared by the library, the tests, the fuzz targets and the
# benchmarks. Each folder under tests/, fuzz/ and bench/ that holds a
# CMakeLists.txt is added automatically and uses the functions below.
include_guard(GLOBAL)

# Seconds since 1970 reach 2106 in the C API. A 32-bit glibc target has a
# 32-bit time_t unless _TIME_BITS=64 (glibc 2.34 on), and its clock and local
# calendar would stop in January 2038. The C API has no time_t, so callers
# built without it are not affected. (Bionic keeps a 32-bit time_t on a
# 32-bit handset; src/common/waptime.cpp takes its 64-bit calendar there.)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT ANDROID)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()

if(WAPSTACK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(WAPSTACK_TSAN)
  if(WAPSTACK_SANITIZE OR WAPSTACK_FUZZ)
    message(FATAL_ERROR "WAPSTACK_TSAN does not combine with WAPSTACK_SANITIZE or WAPSTACK_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(WAPSTACK_FUZZ)
  # Coverage instrumentation for everything; the fuzzer driver is linked
  # only into the fuzz executables.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for the project's own targets (not for GoogleTest built from source).
function(wapstack_project_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(WAPSTACK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Adds every folder below DIR that holds a CMakeLists.txt, except those whose
# CMakeLists.txt starts a project of its own: the packaging tests configure
# them separately, against an installed or embedded wapstack.
function(wapstack_add_subdirs dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file ${lists})
    file(STRINGS ${list_file} own_project REGEX "^[ \t]*project[ \t]*\\(")
    if(own_project)
      continue()
    endif()
    get_filename_component(sub ${list_file} DIRECTORY)
    add_subdirectory(${sub})
  endforeach()
endfunction()

macro(wapstack_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    # Debian ships only host libraries; build GoogleTest with the cross toolchain.
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # GCC 12 reports a false -Wrestrict inside GoogleTest's own gtest.cc at
    # -O2; not our code, so not mended here, and our targets keep -Werror.
    target_compile_options(gtest PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  elseif(NOT WAPSTACK_FUZZ)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      message(STATUS "GoogleTest not found: tests are not built (scripts/test.sh installs it)")
    endif()
  endif()
endmacro()

# wapstack_add_test(NAME n SOURCES a.cpp... [LIBS l...] [LABELS l...]
#                   [HOST_ONLY] [ENVIRONMENT K=V...] [TIMEOUT s])
# One GoogleTest executable and one CTest test. Label `unit` by default on the
# host; every test of the ARM cross build is labelled `arm` and runs under the
# emulator. HOST_ONLY tests (oracles from host libraries) are left out of the
# cross build. The ThreadSanitizer build makes only the tests labelled tsan.
function(wapstack_add_test)
  cmake_parse_arguments(T "HOST_ONLY" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(WAPSTACK_FUZZ OR (T_HOST_ONLY AND CMAKE_CROSSCOMPILING) OR NOT TARGET GTest::gtest_main)
    return()
  endif()
  if(WAPSTACK_TSAN AND NOT "tsan" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  # The platform's headers and switch as the library has them (an Android
  # platform build reads liblog from its tests too).
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
                                               ${WAPSTACK_PLATFORM_INCLUDE_DIRS})
  target_link_libraries(${T_NAME} PRIVATE wapstack_static GTest::gtest_main ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE ${WAPSTACK_PLATFORM_DEFINITIONS}
    WAPSTACK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" WAPSTACK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  wapstack_project_flags(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # The library's level must not come from the developer's shell.
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT_MODIFICATION WAPSTACK_LOG=unset:)
  if(CMAKE_CROSSCOMPILING)
    set(labels arm)
  elseif(T_LABELS)
    set(labels ${T_LABELS})
  else()
    set(labels unit)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}")
  if(T_ENVIRONMENT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# wapstack_add_script_test(NAME n COMMAND cmd args... [LABELS l...] [ENVIRONMENT K=V...])
# A test that is not a GoogleTest binary (a python oracle, a tshark check, the
# JVM harness). Host builds only.
function(wapstack_add_script_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;LABELS;ENVIRONMENT;FAIL_REGEX" ${ARGN})
  if(WAPSTACK_FUZZ OR CMAKE_CROSSCOMPILING OR (WAPSTACK_TSAN AND NOT "tsan" IN_LIST T_LABELS))
    return()
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT_MODIFICATION WAPSTACK_LOG=unset:)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  if(T_ENVIRONMENT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_FAIL_REGEX)
    set_tests_properties(${T_NAME} PROPERTIES FAIL_REGULAR_EXPRESSION "${T_FAIL_REGEX}")
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# wapstack_add_jvm_test(NAME n COMMAND java args...)
# A script test (label jvm) running a JVM that loads libwapstack.so; give
# java -Xcheck:jni. That check reports misuse as warnings with exit status 0,
# so any of its lines fails the test. In the sanitizer build the JVM itself
# is not instrumented: the runtime must come first, and the JVM's own
# signals and allocations are left alone.
function(wapstack_add_jvm_test)
  cmake_parse_arguments(J "" "NAME" "COMMAND" ${ARGN})
  set(env "")
  if(WAPSTACK_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(env LD_PRELOAD=${asan} ASAN_OPTIONS=detect_leaks=0:handle_segv=0)
  endif()
  wapstack_add_script_test(NAME ${J_NAME} COMMAND ${J_COMMAND} LABELS jvm ENVIRONMENT ${env}
    FAIL_REGEX "WARNING in native method;WARNING: JNI local refs;FATAL ERROR in native method;Exception in thread"
    TIMEOUT 120)
endfunction()

# wapstack_add_java_classes(TARGET t DIR dir CLASS path/Main.class SOURCES a.java...)
# Compiles the sources with javac, lint warnings as errors, into DIR (CLASS:
# one class file it writes, relative to DIR). The target, built by default,
# also builds the shared library that the JVM tests load.
function(wapstack_add_java_classes)
  cmake_parse_arguments(J "" "TARGET;DIR;CLASS" "SOURCES" ${ARGN})
  add_custom_command(
    OUTPUT ${J_DIR}/${J_CLASS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${J_DIR}
    COMMAND ${Java_JAVAC_EXECUTABLE} -Xlint:all -Werror -d ${J_DIR} ${J_SOURCES}
    DEPENDS ${J_SOURCES}
    COMMENT "Compiling the Java classes of ${J_TARGET}")
  add_custom_target(${J_TARGET} ALL DEPENDS ${J_DIR}/${J_CLASS} wapstack_shared)
endfunction()

# wapstack_add_fuzz(NAME n SOURCES target.cpp... [CORPUS dir])
# The source defines LLVMFuzzerTestOneInput. In the clang fuzz build it is a
# libFuzzer executable run for WAPSTACK_FUZZ_SECONDS under the `fuzz` label;
# in every other build it links a replay main and runs the committed corpus
# as an ordinary test, so the corpus is checked under ASan/UBSan and on ARM.
function(wapstack_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(WAPSTACK_TSAN)
    return()
  endif()
  if(NOT F_CORPUS)
    set(F_CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME})
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(${F_NAME} PRIVATE wapstack_static ${F_LIBS})
  wapstack_project_flags(${F_NAME})
  if(WAPSTACK_FUZZ)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set(work ${PROJECT_BINARY_DIR}/fuzz-work/${F_NAME})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${F_NAME}
             COMMAND ${F_NAME} -max_total_time=${WAPSTACK_FUZZ_SECONDS} -timeout=10
                     -rss_limit_mb=2048 -print_final_stats=1 ${work} ${F_CORPUS})
    set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600)
  else()
    target_sources(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${F_CORPUS})
    if(CMAKE_CROSSCOMPILING)
      set_tests_properties(${F_NAME} PROPERTIES LABELS arm)
    else()
      set_tests_properties(${F_NAME} PROPERTIES LABELS unit)
    endif()
  endif()
endfunction()

# wapstack_add_bench(NAME n SOURCES a.cpp... [LIBS l...])
function(wapstack_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${B_NAME} PRIVATE wapstack_static benchmark::benchmark ${B_LIBS})
  target_compile_definitions(${B_NAME} PRIVATE WAPSTACK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  wapstack_project_flags(${B_NAME})
endfunction()

# The libraries the C++ compiler driver adds to a link and the C driver does
# not (libstdc++ and libm with GCC): what a C program linking the archive
# needs besides it. Taken from the toolchain rather than written down, so an
# NDK or clang build names its own runtime.
set(WAPSTACK_CXX_RUNTIME_LIBS ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
if(CMAKE_C_IMPLICIT_LINK_LIBRARIES)
  list(REMOVE_ITEM WAPSTACK_CXX_RUNTIME_LIBS ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
endif()
list(REMOVE_DUPLICATES WAPSTACK_CXX_RUNTIME_LIBS)

# wapstack_export_c_api(target HEADERS h...)
# Links the shared library with a version script that exports the names the
# public headers declare with WAPSTACK_API (and JNI_OnLoad when the bridge is
# built) and makes every other symbol local, the C++ runtime's inline
# template objects included. scripts/check_exports.py reads the headers both
# here and in the test that checks the result.
function(wapstack_export_c_api target)
  cmake_parse_arguments(E "" "" "HEADERS" ${ARGN})
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(script ${PROJECT_SOURCE_DIR}/scripts/check_exports.py)
  set(map ${PROJECT_BINARY_DIR}/${target}.map)
  set(bridge "")
  if(WAPSTACK_JNI_FOUND)
    set(bridge --bridge)
  endif()
  add_custom_command(OUTPUT ${map}
    COMMAND Python3::Interpreter ${script} ${bridge} --version-script ${map} ${E_HEADERS}
    DEPENDS ${script} ${E_HEADERS}
    COMMENT "Listing the C API for the version script of ${target}")
  add_custom_target(${target}_exports DEPENDS ${map})
  add_dependencies(${target} ${target}_exports)
  target_link_options(${target} PRIVATE LINKER:--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# wapstack_add_manpage(tool)
# Builds man/man1/TOOL.1 from the help the built tool prints, so the page
# follows the help texts. Left out of a cross build that cannot run the tool.
# Sets WAPSTACK_MANPAGE for the install rules.
function(wapstack_add_manpage tool)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(script ${PROJECT_SOURCE_DIR}/scripts/gen_manpage.py)
  set(page ${PROJECT_BINARY_DIR}/man/man1/${tool}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND Python3::Interpreter ${script} --name ${tool} --version ${PROJECT_VERSION} --output ${page}
            -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${tool}>
    DEPENDS ${script} ${tool}
    COMMENT "Generating the manual page of ${tool} from its help")
  add_custom_target(${tool}_manpage ALL DEPENDS ${page})
  set(WAPSTACK_MANPAGE ${page} PARENT_SCOPE)
endfunction()
