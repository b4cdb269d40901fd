kl_fuzz(setupcfg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/setupcfg_fuzz.cpp DEPS installer)
