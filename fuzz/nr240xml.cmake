kl_fuzz(nr240xml SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nr240xml_fuzz.cpp DEPS import_nr240 devicesim)
