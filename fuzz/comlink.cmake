kl_fuzz(comlink SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/comlink_fuzz.cpp DEPS devicecom)
