# The C++ form of the Windows Runtime ABI table, written at configure time into the build tree
# (generated/winrt/slots.h, iids.h, abi_table.h) and on the include path of every target.
# Configure runs again when the table or the generator changes; a table the generator refuses
# stops it with the generator's message, which names the row.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TAVO_ABI_TABLE ${PROJECT_SOURCE_DIR}/src/winrt/winrt-abi.tsv)
set(TAVO_ABI_GENERATOR ${PROJECT_SOURCE_DIR}/cmake/winrt_abi.py)
set(TAVO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVO_ABI_TABLE} ${TAVO_ABI_GENERATOR})
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${TAVO_ABI_GENERATOR} ${TAVO_ABI_TABLE} ${TAVO_GENERATED_DIR}
  RESULT_VARIABLE abi_result
  ERROR_VARIABLE abi_error
  OUTPUT_QUIET)
if(NOT abi_result EQUAL 0)
  message(FATAL_ERROR "${abi_error}")
endif()
target_include_directories(tavo_options INTERFACE ${TAVO_GENERATED_DIR})
