# The program: its entry, the main window, and the resources (icon, manifest, version).
enable_language(RC)

# Import libraries of KnownDLLs only (scripts/check-imports.sh). comctl32, comdlg32, shell32,
# uxtheme and imm32 are loaded from System32 at run time (win/libs.h, win/ui.cpp): without their
# import libraries a call that would import one of them fails to link.
set(TAVO_WIN_LIBS gdi32 user32 uuid)

# The reason a window gives Windows for holding shutdown back (the window program's and
# tavo-ota.exe's).
tavo_library(tavo_win_reason SOURCES reason.cpp DEPS tavo_base user32)

# The UI thread's start-up, window and message loop; the entry picks the self-test to run.
tavo_library(tavo_winui
  SOURCES main.cpp shell.cpp box.cpp window.cpp ui.cpp keys.cpp seam.cpp dialog.cpp clipboard.cpp
          front.cpp rings.cpp libs.cpp dpi.cpp shutdown.cpp warning.cpp
  DEPS tavo_app tavo_prep tavo_render_win tavo_render tavo_winrt tavo_base tavo_win_dlls tavo_win_reason
       ${TAVO_WIN_LIBS})

# tavo-ota.exe's console (escape sequences where the console has them) and its hidden window that
# hears the session's end.
tavo_library(tavo_win_cli SOURCES console.cpp endsession.cpp DEPS tavo_ota_cli tavo_win_reason user32)

# Resources. The icon is drawn at build time; the .rc is configured with absolute paths so that
# windres needs no include path of ours. Kept in an object library of its own: the C++ warning
# flags of tavo_options mean nothing to windres.
find_program(TAVO_PYTHON3 python3 REQUIRED)
set(TAVO_ICON ${CMAKE_CURRENT_BINARY_DIR}/program.ico)
# The manifest carries the project's version as its assembly version.
set(TAVO_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/program.manifest)
configure_file(res/program.manifest.in ${TAVO_MANIFEST} @ONLY)
add_custom_command(OUTPUT ${TAVO_ICON}
  COMMAND ${TAVO_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/res/icon.py ${TAVO_ICON}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/icon.py
  COMMENT "Drawing the program icon")
add_custom_target(tavo-win-icon DEPENDS ${TAVO_ICON})
# tavo_win_resources(library EXE_NAME): the resources of one executable, whose VERSIONINFO names
# that file (InternalName, OriginalFilename: what Windows' file properties and AppLocker's
# publisher rules read).
function(tavo_win_resources name exe)
  set(TAVO_EXE_NAME ${exe})
  configure_file(res/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${exe}.rc @ONLY)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${exe}.rc
    PROPERTIES OBJECT_DEPENDS "${TAVO_ICON};${TAVO_MANIFEST}")
  add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${exe}.rc)
  add_dependencies(${name} tavo-win-icon)
endfunction()
tavo_win_resources(tavo_win_res SORNVAL_OTA)
tavo_win_resources(tavo_win_res_training SORNVAL_OTA_TRAINING)
tavo_win_resources(tavo_win_res_cli tavo-ota)

# tavo_win_program(target [RESOURCES library] SOURCES ... DEPS ...): a GUI executable with the
# program's resources (SORNVAL_OTA's unless RESOURCES names others).
function(tavo_win_program name)
  cmake_parse_arguments(A "" "RESOURCES" "SOURCES;DEPS" ${ARGN})
  if(NOT A_RESOURCES)
    set(A_RESOURCES tavo_win_res)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE tavo_options tavo_winui ${A_RESOURCES} ${A_DEPS})
  # Unicode entry (wmain), GUI subsystem.
  target_link_options(${name} PRIVATE -municode -mwindows)
endfunction()

tavo_win_program(tavo-ota-win SOURCES wmain.cpp DEPS tavo_ota tavo_platform_win)
set_target_properties(tavo-ota-win PROPERTIES OUTPUT_NAME SORNVAL_OTA)

# tavo-ota.exe: the command line (tools/) on Windows' own Bluetooth: console subsystem, the real
# platform seam, the program's manifest and version information; it imports KnownDLLs only.
add_executable(tavo-ota-exe cli.cpp)
target_link_libraries(tavo-ota-exe PRIVATE tavo_options tavo_ota_cli tavo_win_cli tavo_platform_win tavo_win_dlls
                                           tavo_win_res_cli)
target_link_options(tavo-ota-exe PRIVATE -municode)
set_target_properties(tavo-ota-exe PROPERTIES OUTPUT_NAME tavo-ota)
