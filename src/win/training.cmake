# The training program: the same program on the simulated platform, and the sample BIN that ships
# with it (drawn at build time).
tavo_win_program(tavo-ota-training RESOURCES tavo_win_res_training SOURCES training.cpp DEPS tavo_ota tavo_sim_world)
set_target_properties(tavo-ota-training PROPERTIES OUTPUT_NAME SORNVAL_OTA_TRAINING)

set(TAVO_TRAINING_BIN ${CMAKE_CURRENT_BINARY_DIR}/TAVO_TRAINING_SAMPLE.bin)
add_custom_command(OUTPUT ${TAVO_TRAINING_BIN}
  COMMAND ${TAVO_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/training_bin.py ${TAVO_TRAINING_BIN}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/training_bin.py
  COMMENT "Making the training sample BIN")
add_custom_target(tavo-training-bin ALL DEPENDS ${TAVO_TRAINING_BIN})
add_dependencies(tavo-ota-training tavo-training-bin)

# For the end-to-end tests (tests/e2e): prints the texts of the message box the program shows.
add_executable(tavo-training-peek training_peek.cpp)
target_link_libraries(tavo-training-peek PRIVATE tavo_options)
target_link_options(tavo-training-peek PRIVATE -municode)
