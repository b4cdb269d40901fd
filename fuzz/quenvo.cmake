kl_fuzz(quenvo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/quenvo_fuzz.cpp DEPS report viewer)
if(TARGET fuzz_quenvo)
  # The record is read by the NR58 plug-in of the build's program folder.
  add_dependencies(fuzz_quenvo Morvask)
  target_compile_definitions(fuzz_quenvo PRIVATE KL_FUZZ_DIST_DIR="${KL_DIST_DIR}")
endif()
