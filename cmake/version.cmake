# The program's version has one home: the project's version in the top-level CMakeLists.txt. The
# window's title and footer, the event log's first line, VERSIONINFO, the manifest and the release
# zip's name all take it from here.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavo_version.h.in ${PROJECT_BINARY_DIR}/generated/tavo_version.h @ONLY)
target_include_directories(tavo_options INTERFACE ${PROJECT_BINARY_DIR}/generated)
