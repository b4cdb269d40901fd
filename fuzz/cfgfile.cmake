kl_fuzz(cfgfile SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cfgfile_fuzz.cpp DEPS config)
