kl_fuzz(halvine
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/halvine_fuzz.cpp
          ${PROJECT_SOURCE_DIR}/tools/screenres/ScreenResFormat.cpp
  DEPS ruvelo)
