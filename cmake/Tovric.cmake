# Shared build settings and the helpers every module uses.

set(TOVRIC_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
    -Wformat=2 -Wimplicit-fallthrough)
if(TOVRIC_WARNINGS_AS_ERRORS)
  list(APPEND TOVRIC_WARNINGS -Werror)
endif()

# A fuzz-only build instruments every library for coverage, so that libFuzzer's
# mutations are guided through the code under test and not only the entry. test.sh
# adds the sanitizers (TOVRIC_SANITIZE); without them a target runs a few times
# faster, which suits growing a corpus.
if(TOVRIC_FUZZ_ONLY)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOVRIC_FUZZ_ONLY needs clang: configure with CC=clang-19 CXX=clang++-19")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TOVRIC_SANITIZE)
  set(TOVRIC_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${TOVRIC_SANITIZE_FLAGS})
  add_link_options(${TOVRIC_SANITIZE_FLAGS})
endif()
if(TOVRIC_TSAN)
  if(TOVRIC_SANITIZE)
    message(FATAL_ERROR "TOVRIC_TSAN and TOVRIC_SANITIZE exclude each other: use two build folders")
  endif()
  set(TOVRIC_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${TOVRIC_TSAN_FLAGS})
  add_link_options(${TOVRIC_TSAN_FLAGS})
endif()

# tovric_module(<target> SHARED|STATIC [OUTPUT_NAME n] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Every module includes from the repository root ("platform/base/Result.h").
function(tovric_module target kind)
  cmake_parse_arguments(M "" "OUTPUT_NAME" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} ${kind} ${M_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${TOVRIC_WARNINGS})
  target_link_libraries(${target} PUBLIC ${M_PUBLIC_LIBS} PRIVATE ${M_PRIVATE_LIBS})
  if(M_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${M_OUTPUT_NAME})
  endif()
endfunction()

# tovric_test(<name> SOURCES ... LIBS ... [QT])
# QT: the test main creates a QApplication on the offscreen platform.
# Test programs live outside the program folder so it holds only what ships.
function(tovric_test name)
  if(NOT TOVRIC_BUILD_TESTS OR TOVRIC_FUZZ_ONLY)
    return()
  endif()
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${TOVRIC_WARNINGS})
  if(T_QT)
    set(main tovtest_qtmain)
  else()
    set(main tovtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${main} tovtest GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Every fuzz target: `cmake --build <folder> --target tovric_fuzzers` builds them all
# and only what they need.
add_custom_target(tovric_fuzzers)
set(TOVRIC_FUZZ_SECONDS 20 CACHE STRING "Length of a libFuzzer target's bounded run, in seconds")

# tovric_fuzz_test(<name> ENTRY file RUNS n MAX_LEN n [DICT file] [CORPUS folder]
#                  [SOURCES ...] [LIBS ...] [CLANG_SOURCES ...] [CLANG_LIBS ...] [ENVIRONMENT ...])
# A fuzz target over the entry's LLVMFuzzerTestOneInput, and a bounded run of it
# (test "<name>.BoundedRun", label "fuzz") over the corpus (default: the folder's
# "corpus").
#
# With clang it is a libFuzzer program whose bounded run is coverage-guided for
# TOVRIC_FUZZ_SECONDS; new inputs go to "<name>-work" in the build folder, never
# into the committed corpus. CLANG_SOURCES, the code under test, are compiled in so
# that coverage reaches them in a build where only the target is instrumented, and
# CLANG_LIBS replace LIBS when either is given. test.sh builds every target this
# way in build-fuzz (TOVRIC_FUZZ_ONLY, where all code is instrumented); running
# one for longer, growing and minimising its corpus: testing/fuzz/README.md.
#
# With any other compiler the entry runs under the replay driver of testing/fuzz:
# every corpus file, then RUNS blind mutations of them.
function(tovric_fuzz_test name)
  if(NOT TOVRIC_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(F "" "ENTRY;RUNS;MAX_LEN;DICT;CORPUS"
                        "SOURCES;LIBS;CLANG_SOURCES;CLANG_LIBS;ENVIRONMENT" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS "${CMAKE_CURRENT_SOURCE_DIR}/corpus")
  endif()
  set(args -seed=1 -max_len=${F_MAX_LEN})
  if(F_DICT)
    list(APPEND args "-dict=${F_DICT}")
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name} ${F_ENTRY} ${F_SOURCES} ${F_CLANG_SOURCES})
    target_compile_options(${name} PRIVATE ${TOVRIC_WARNINGS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(F_CLANG_SOURCES OR F_CLANG_LIBS)
      target_link_libraries(${name} PRIVATE ${F_CLANG_LIBS})
    else()
      target_link_libraries(${name} PRIVATE ${F_LIBS})
    endif()
    set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}-work")
    file(MAKE_DIRECTORY "${work}")
    # An input slower than the timeout is a fault of its own (a hang).
    list(APPEND args -max_total_time=${TOVRIC_FUZZ_SECONDS} -timeout=25 -print_final_stats=1 "${work}")
  else()
    add_executable(${name} ${F_ENTRY} ${F_SOURCES} "${PROJECT_SOURCE_DIR}/testing/fuzz/FuzzDriver.cpp")
    target_compile_options(${name} PRIVATE ${TOVRIC_WARNINGS})
    target_link_libraries(${name} PRIVATE ${F_LIBS} platform_base)
    list(APPEND args -runs=${F_RUNS})
  endif()
  add_dependencies(tovric_fuzzers ${name})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name}.BoundedRun
    COMMAND ${name} ${args} "${F_CORPUS}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  set_tests_properties(${name}.BoundedRun PROPERTIES TIMEOUT 300 LABELS fuzz
    ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1;UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1;${F_ENVIRONMENT}")
endfunction()
