# Long inputs: a screen text table whose entries share or split one text shows its growth
# only with many entries.
kl_fuzz(viewerlink SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/viewerlink_fuzz.cpp DEPS recordlink
  MAX_LEN 262144)
