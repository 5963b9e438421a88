# Shared compile settings and helpers for every target of the project.

add_library(tavo_options INTERFACE)
target_compile_options(tavo_options INTERFACE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
target_include_directories(tavo_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
include(${CMAKE_CURRENT_LIST_DIR}/winrt_abi.cmake)

if(TAVO_SANITIZE)
  target_compile_options(tavo_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tavo_options INTERFACE -fsanitize=address,undefined)
endif()
if(TAVO_TSAN)
  target_compile_options(tavo_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tavo_options INTERFACE -fsanitize=thread)
endif()

if(WIN32)
  target_compile_definitions(tavo_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  target_link_options(tavo_options INTERFACE -static -static-libgcc -static-libstdc++)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(tavo_options INTERFACE Threads::Threads)
endif()

# The standard headers are half of what an unoptimised build of a library file costs: with
# TAVO_LIBRARY_PCH (the sanitizer and fuzz presets) one precompiled header of them serves every
# library. Not in optimised GCC builds: through a precompiled header g++ 12 reports inlined
# standard-library code (false -Warray-bounds) that it does not report otherwise. The native, bench
# and Windows trees build without it, so a file that forgets an include still fails there.
option(TAVO_LIBRARY_PCH "Precompile the standard headers for the libraries" OFF)
if(TAVO_LIBRARY_PCH)
  add_library(tavo_library_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/library_pch.cpp)
  target_link_libraries(tavo_library_pch PRIVATE tavo_options)
  target_precompile_headers(tavo_library_pch PRIVATE
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstring> <expected>
    <functional> <map> <memory> <mutex> <optional> <span> <string> <string_view> <thread> <utility> <vector>)
endif()

# tavo_library(name SOURCES ... DEPS ...): one subsystem library.
function(tavo_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC tavo_options ${A_DEPS})
  if(TAVO_LIBRARY_PCH)
    target_precompile_headers(${name} REUSE_FROM tavo_library_pch)
  endif()
endfunction()

# tavo_test(name [THREADED] SOURCES ... DEPS ...): a GoogleTest executable registered with ctest,
# labelled with its name, or `threaded:<name>` when THREADED: the ThreadSanitizer run builds only
# those (target tavo_threaded_tests) and takes the labels that begin with `threaded:`. (One label
# each: gtest_discover_tests passes a list of labels on as separate words, which ctest then reads
# as property names.)
# On the Windows build ctest runs it under Wine through scripts/wine-test.sh, which starts again a
# run that Wine never started.
set(tavo_wine_test ${PROJECT_SOURCE_DIR}/scripts/wine-test.sh)
set(tavo_test_warnings -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
# Test code (the test files and GoogleTest) is compiled at -Og where the build optimises: the
# libraries under test keep the build's own level (-O2, -O3), and the application's tests, for
# one, compile in a little over half their time at -O2.
set(tavo_test_optimisation $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
# The files of a test executable are compiled as one (a unity build: their headers and the
# templates they instantiate once, not once a file); a file that declares a name another one of
# its executable declares too is compiled on its own (SKIP_UNITY_BUILD_INCLUSION, beside it).
option(TAVO_TEST_UNITY "Compile each test executable's files as one translation unit" ON)
function(tavo_test name)
  cmake_parse_arguments(A "THREADED" "" "SOURCES;DEPS" ${ARGN})
  set(label ${name})
  if(A_THREADED)
    set(label threaded:${name})
  endif()
  # GoogleTest's headers are the heaviest part of every test file: one precompiled header serves
  # every test executable.
  if(NOT TARGET tavo_test_pch)
    add_library(tavo_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    target_link_libraries(tavo_test_pch PRIVATE tavo_options GTest::gtest GTest::gmock)
    target_compile_options(tavo_test_pch PRIVATE ${tavo_test_warnings} ${tavo_test_optimisation})
    target_compile_definitions(tavo_test_pch PRIVATE TAVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_precompile_headers(tavo_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <functional>)
  endif()
  add_executable(${name} ${A_SOURCES})
  # g++ 12 at -O3 reports std::string concatenation, inlined, as overlapping or out-of-bounds
  # copies (known false -Wrestrict / -Warray-bounds / -Wstringop-overflow / -Wstringop-overread); test files concatenate
  # freely.
  target_compile_options(${name} PRIVATE ${tavo_test_warnings} ${tavo_test_optimisation})
  target_link_libraries(${name} PRIVATE tavo_options ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE TAVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_precompile_headers(${name} REUSE_FROM tavo_test_pch)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${TAVO_TEST_UNITY} UNITY_BUILD_BATCH_SIZE 0)
  if(CMAKE_CROSSCOMPILING)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${tavo_wine_test})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 LABELS ${label})
  if(A_THREADED)
    add_dependencies(tavo_threaded_tests ${name})
  endif()
endfunction()
