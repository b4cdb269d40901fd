kl_fuzz(updatepackage SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/updatepackage_fuzz.cpp DEPS devicecom)
