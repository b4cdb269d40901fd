kl_fuzz(viewerload SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/viewerload_fuzz.cpp DEPS viewerwindow)
if(TARGET fuzz_viewerload)
  # The loading reaches the NR58 plug-in of the fuzz build's program folder.
  add_dependencies(fuzz_viewerload Morvask)
  target_compile_definitions(fuzz_viewerload PRIVATE KL_FUZZ_DIST_DIR="${KL_DIST_DIR}")
endif()
