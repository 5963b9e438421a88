# Windows painting: theme, brushes, artwork on the window, owner-drawn buttons and search rings.
# Included from the Windows program's CMake (and by the render tests when it is not).
tavo_library(tavo_render_win
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paint_gdi.cpp ${CMAKE_CURRENT_LIST_DIR}/theme.cpp
          ${CMAKE_CURRENT_LIST_DIR}/paint.cpp ${CMAKE_CURRENT_LIST_DIR}/paint_button.cpp
  DEPS tavo_render tavo_base gdi32 user32)
