kl_fuzz(trelvo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/trelvo_fuzz.cpp DEPS viewer)
if(TARGET fuzz_trelvo)
  # The import path reaches the NR58 plug-in of the fuzz build's program folder.
  add_dependencies(fuzz_trelvo Morvask)
  target_compile_definitions(fuzz_trelvo PRIVATE KL_FUZZ_DIST_DIR="${KL_DIST_DIR}")
endif()
