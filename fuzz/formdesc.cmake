find_package(pugixml REQUIRED)
kl_fuzz(formdesc SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formdesc_fuzz.cpp
  DEPS formengine pugixml::pugixml)
