# The install medium beside the assembled program folder, built once every folder has
# defined its deliverables (the payload depends on all of them).
set(KL_SETUP_DIR ${CMAKE_BINARY_DIR}/setup)

add_custom_command(
  OUTPUT ${KL_SETUP_DIR}/SetLodex.cfg
  COMMAND ${CMAKE_COMMAND} -DINTERFACE=${CMAKE_CURRENT_SOURCE_DIR}/SetupInterface.cfg
          -DTABLES=${PROJECT_SOURCE_DIR}/dist/Tables.cfg -DOUT=${KL_SETUP_DIR}/SetLodex.cfg
          -P ${CMAKE_CURRENT_SOURCE_DIR}/MakeSetupConfig.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/SetupInterface.cfg ${PROJECT_SOURCE_DIR}/dist/Tables.cfg
          ${CMAKE_CURRENT_SOURCE_DIR}/MakeSetupConfig.cmake
  COMMENT "Writing SetLodex.cfg from Tables.cfg"
  VERBATIM)
add_custom_target(setup_config ALL DEPENDS ${KL_SETUP_DIR}/SetLodex.cfg)

# The deliverables of every folder: programs and libraries built into the program folder.
function(kl_collect_deliverables dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(runtime ${t} RUNTIME_OUTPUT_DIRECTORY)
    get_target_property(library ${t} LIBRARY_OUTPUT_DIRECTORY)
    if(runtime STREQUAL KL_DIST_DIR OR library STREQUAL KL_DIST_DIR)
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kl_collect_deliverables(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(kl_assemble_setup)
  set(KL_SETUP_DIR ${CMAKE_BINARY_DIR}/setup)
  kl_collect_deliverables(${PROJECT_SOURCE_DIR} deliverables)
  set(names)
  foreach(t IN LISTS deliverables)
    list(APPEND names $<TARGET_FILE_NAME:${t}>)
  endforeach()
  # The files the build writes into the program folder besides the deliverables.
  get_property(generated GLOBAL PROPERTY KL_DIST_FILES)
  get_property(generators GLOBAL PROPERTY KL_DIST_FILE_TARGETS)
  list(APPEND names ${generated})
  list(JOIN names "|" names)
  add_custom_target(setup_payload ALL
    COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/dist -DDIST=${KL_DIST_DIR}
            -DDST=${KL_SETUP_DIR}/KorvanLodex "-DFILES=${names}"
            -P ${PROJECT_SOURCE_DIR}/installer/CopySetup.cmake
    COMMENT "Assembling the program folder of the install medium"
    VERBATIM)
  add_dependencies(setup_payload dist_data ${deliverables} ${generators})
  if(TARGET mkdb)
    # The empty database of the release, made apart from the program folder's, which
    # holds whatever was stored while trying the program.
    set(work ${CMAKE_BINARY_DIR}/installer/setup_db)
    add_custom_command(
      OUTPUT ${KL_SETUP_DIR}/Db/Ruvelo.gdb
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${work} ${KL_SETUP_DIR}/Db
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:mkdb> ${work} ${PROJECT_SOURCE_DIR}/dist/Tables.cfg --medium
      COMMAND ${CMAKE_COMMAND} -E copy ${work}/Db/Ruvelo.gdb ${KL_SETUP_DIR}/Db/Ruvelo.gdb
      DEPENDS mkdb ${PROJECT_SOURCE_DIR}/dist/Tables.cfg
      COMMENT "Building the empty database of the install medium"
      VERBATIM)
    add_custom_target(setup_database ALL DEPENDS ${KL_SETUP_DIR}/Db/Ruvelo.gdb)
    add_dependencies(setup_payload setup_database)
  endif()
  add_dependencies(setup_payload SetLodex setup_config)
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kl_assemble_setup)
