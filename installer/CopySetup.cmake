# Assembles the program folder of the install medium (DST) without run-time files: the
# files the build made in the assembled program folder DIST (FILES: the deliverables and
# the generated data, "|"-separated paths relative to DIST) and the shipped data of SRC
# except "Tables.cfg" (the setup file carries the record kinds). A file is copied only
# when it changed; a file the build should have made and did not stops the assembly.
function(copy_if_newer from to)
  if(EXISTS ${to} AND NOT ${from} IS_NEWER_THAN ${to})
    return()
  endif()
  get_filename_component(dir ${to} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${from} ${to})
endfunction()

file(GLOB_RECURSE data RELATIVE ${SRC} ${SRC}/*)
foreach(f IN LISTS data)
  if(f STREQUAL "CMakeLists.txt" OR f STREQUAL "Tables.cfg")
    continue()
  endif()
  copy_if_newer(${SRC}/${f} ${DST}/${f})
endforeach()
string(REPLACE "|" ";" FILES "${FILES}")
foreach(f IN LISTS FILES)
  if(NOT EXISTS ${DIST}/${f})
    message(FATAL_ERROR "The program folder lacks ${f}, which the install medium carries")
  endif()
  copy_if_newer(${DIST}/${f} ${DST}/${f})
endforeach()
