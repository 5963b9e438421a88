# The release build of the shipped programs (scripts/release.sh): the Windows programs, or on
# Linux tavo-ota for the .deb. No test code, stripped, and the same bytes from the same commit
# whatever folder it is built in, so that anyone can check that a shipped program came from this
# source.
option(TAVO_RELEASE "Build the shipped programs: no tests, stripped, reproducible" OFF)
if(NOT TAVO_RELEASE)
  return()
endif()
if(TAVO_TESTS)
  # With tests the command line's headless Ui links GoogleTest (src/headless).
  message(FATAL_ERROR "TAVO_RELEASE needs TAVO_TESTS=OFF: a shipped program carries no test framework")
endif()
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  message(FATAL_ERROR "TAVO_RELEASE needs CMAKE_BUILD_TYPE=Release (it is ${CMAKE_BUILD_TYPE})")
endif()
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  # GCC reads it for __DATE__ and __TIME__ at build time; scripts/release.sh sets it from the commit.
  message(WARNING "SOURCE_DATE_EPOCH is not set: build with scripts/release.sh for a reproducible release")
endif()

# Folder names never reach a binary (__FILE__ in asserts, std::source_location). GCC tries the
# last map first, so the build folder, which may lie inside the source folder, comes second.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
# No symbols; on Windows no time in the PE header either (ld stamps the link time, or
# SOURCE_DATE_EPOCH when it is set): the program is the same bytes on every build and about a
# third smaller. An ELF carries no link time; its build ID is a digest of its contents.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp -s)
else()
  add_link_options(-s -Wl,--build-id=sha1)
endif()
