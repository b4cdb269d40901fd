# Assembles the program folder of the install medium (DST) without run-time files: the
# files the build made in the assembled program folder DIST (FILES: the deliverables and
# the generated data, "|"-separated paths relative to DIST) and the shipped data of SRC
# except "Tables.cfg" (the setup file carries the record kinds). A file is copied only
# when it changed; a file the build should have made and did not stops the assembly. What
# else DST holds (files an earlier build made and this one does not) is removed, so that a
# medium holds only what this build makes.
function(copy_if_newer from to)
  if(EXISTS ${to} AND NOT ${from} IS_NEWER_THAN ${to})
    return()
  endif()
  get_filename_component(dir ${to} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${from} ${to})
endfunction()

set(carried)
file(GLOB_RECURSE data RELATIVE ${SRC} ${SRC}/*)
foreach(f IN LISTS data)
  if(f STREQUAL "CMakeLists.txt" OR f STREQUAL "Tables.cfg")
    continue()
  endif()
  copy_if_newer(${SRC}/${f} ${DST}/${f})
  list(APPEND carried ${f})
endforeach()
string(REPLACE "|" ";" FILES "${FILES}")
foreach(f IN LISTS FILES)
  if(NOT EXISTS ${DIST}/${f})
    message(FATAL_ERROR "The program folder lacks ${f}, which the install medium carries")
  endif()
  copy_if_newer(${DIST}/${f} ${DST}/${f})
  list(APPEND carried ${f})
endforeach()

file(GLOB_RECURSE present RELATIVE ${DST} ${DST}/*)
foreach(f IN LISTS present)
  list(FIND carried "${f}" at)
  if(at EQUAL -1)
    file(REMOVE ${DST}/${f})
  endif()
endforeach()
# The folders left empty, the deepest first.
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE ${DST} ${DST}/*)
list(SORT folders)
list(REVERSE folders)
foreach(d IN LISTS folders)
  if(IS_DIRECTORY ${DST}/${d})
    file(GLOB inside ${DST}/${d}/*)
    if(NOT inside)
      file(REMOVE_RECURSE ${DST}/${d})
    endif()
  endif()
endforeach()
