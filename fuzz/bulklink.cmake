kl_fuzz(bulklink SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bulklink_fuzz.cpp DEPS devicebulk import)
