kl_fuzz(viewerlink SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/viewerlink_fuzz.cpp DEPS recordlink)
