kl_fuzz(screenres
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/screenres_fuzz.cpp
          ${PROJECT_SOURCE_DIR}/tools/screenres/ScreenResFormat.cpp
  DEPS ruvelo_screen runtime platform
  # Long inputs: a FONT list or TEXT table of many entries naming one file.
  MAX_LEN 262144)
