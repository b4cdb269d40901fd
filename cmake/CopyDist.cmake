# Copies every file under SRC except CMakeLists.txt to DST, keeping the folders.
# A file is copied only when the shipped one is newer: configuration files that the
# program rewrote in the program folder (sort orders, column widths, language) are kept.
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(f IN LISTS files)
  if(f STREQUAL "CMakeLists.txt")
    continue()
  endif()
  if(EXISTS ${DST}/${f} AND NOT ${SRC}/${f} IS_NEWER_THAN ${DST}/${f})
    continue()
  endif()
  get_filename_component(dir ${DST}/${f} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${SRC}/${f} ${DST}/${f})
endforeach()
