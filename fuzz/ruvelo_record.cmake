kl_fuzz(ruvelo_record SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ruvelo_record_fuzz.cpp
  DEPS ruvelo_screen decoders_common platform)
