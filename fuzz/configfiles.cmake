kl_fuzz(configfiles SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/configfiles_fuzz.cpp DEPS config)
