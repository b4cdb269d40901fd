# Helpers shared by every folder of the project.

# kl_library(<name> SOURCES ... [DEPS ...]): a static, position-independent library of
# one folder. Headers are included by their path from the project root
# ("platform/ByteReader.h").
function(kl_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# kl_module(<Name> SOURCES ... [DEPS ...]): a deliverable shared library <Name>.so in the
# program folder. Only symbols marked with KL_EXPORT are visible.
function(kl_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name} SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${KL_DIST_DIR}
    BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  if(KL_SANITIZE OR KL_FUZZ)
    # Sanitizer runtimes live in the executable; leave their symbols unresolved here.
    target_link_options(${name} PRIVATE -Wl,--unresolved-symbols=ignore-in-object-files)
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
endfunction()

# kl_program(<Name> SOURCES ... [DEPS ...]): a deliverable program in the program folder.
function(kl_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KL_DIST_DIR}
    BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
endfunction()

# kl_dist_files(<target> <file>...): files that <target> writes into the program folder
# besides the deliverables (paths relative to the program folder). The install medium
# carries them, each built before the medium is assembled.
function(kl_dist_files target)
  set_property(GLOBAL APPEND PROPERTY KL_DIST_FILES ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KL_DIST_FILE_TARGETS ${target})
endfunction()

# The sanitizer options of a test with the leak check.
# intercept_tls_get_addr=0: the GCC 12 runtime takes the 16 bytes before a dynamic TLS
# block (the database engine plug-in's, for one) for a glibc header giving its bounds.
# When the block is the first chunk of a page those bytes are the allocator's own chunk
# header, and the leak check scans a made-up range and crashes at exit; whether that
# happens depends on the heap layout, so on the length of the build path. Without the
# guess the blocks are still found: they are heap blocks the dynamic linker allocated
# and its per-thread vector points at.
set(KL_LEAK_CHECK_OPTIONS "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0")

# kl_test(<name> SOURCES ... [DEPS ...] [NEEDS ...] [NO_LEAK_CHECK]): a GoogleTest program
# registered with ctest. NEEDS names targets (plug-ins, programs) that must be built before
# it runs. NO_LEAK_CHECK turns LeakSanitizer off for a test whose process ends with
# threads of the embedded database engine and the GUI running, where its tracer crashes.
# The test knows the program folder as KL_TEST_DIST_DIR and its source folder as
# KL_TEST_SOURCE_DIR.
function(kl_test name)
  if(NOT KL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "" "SOURCES;DEPS;NEEDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  set(asan_options "${KL_LEAK_CHECK_OPTIONS}")
  if(ARG_NO_LEAK_CHECK)
    set(asan_options "ASAN_OPTIONS=detect_leaks=0")
  endif()
  target_compile_definitions(${name} PRIVATE
    KL_TEST_DIST_DIR="${KL_DIST_DIR}"
    KL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    KL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(ARG_NEEDS)
    add_dependencies(${name} ${ARG_NEEDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  kl_test_environment(${name} ${asan_options})
endfunction()

# The environment every test program runs in: offscreen Qt, the sanitizers' options. Each
# wait of a test has a bound of its own and fails with what did not come; the limit of the
# whole program only ends one that runs far too long, and a loaded machine of two cores
# takes several times the time of an idle one of eight.
function(kl_test_environment test asan_options)
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${asan_options};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    TIMEOUT 1800)
endfunction()

# kl_fuzz(<target> SOURCES ... [DEPS ...] [MAX_LEN n]): the program fuzz_<target>. In the
# fuzz build (KL_FUZZ, clang) it is a libFuzzer target, run by scripts/fuzz with inputs of up
# to MAX_LEN bytes (libFuzzer's own default without it: written to fuzz_<target>.max_len);
# in a build with tests it runs the target once over each file of its corpus
# fuzz/corpus/<target>/, registered with ctest as fuzz_<target>.
function(kl_fuzz name)
  cmake_parse_arguments(ARG "" "MAX_LEN" "SOURCES;DEPS" ${ARGN})
  if(KL_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCES})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name}.max_len "${ARG_MAX_LEN}")
  elseif(KL_TESTS)
    add_executable(fuzz_${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    add_test(NAME fuzz_${name}
      COMMAND fuzz_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    kl_test_environment(fuzz_${name} "${KL_LEAK_CHECK_OPTIONS}")
  else()
    return()
  endif()
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
endfunction()
