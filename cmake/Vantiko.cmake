# One static library per subsystem folder, made of every .cpp in it and its sub-folders; the folder's CMakeLists names
# what it links. Files are globbed so that adding a source file needs no edit here.
function(vantiko_library name)
  cmake_parse_arguments(ARG "" "" "LINK;EXCLUDE;INCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE})
  endif()
endfunction()

# A program that ships (or stands for one in the tests) carries the C++ runtime inside it: two libraries
# fewer for the loader to map and bind at every start, about 1.5 ms of a 20 ms start that only starts the
# client. The sanitizer builds keep the shared runtime, which their own runtimes expect.
function(vantiko_program target)
  if(NOT VANTIKO_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# Every <name>_test.cpp of the calling folder becomes one GoogleTest executable in build/tests/<folder>.
# PROPERTIES are added to every discovered test (e.g. a RESOURCE_LOCK for tests that share a name);
# DEPENDS names the programs each of them runs (peers in build/bin). THREADS names the tests (<name>_test)
# whose code runs on several threads, the test's or the code's under test: they also carry the label
# `threads`, which scripts/test runs under ThreadSanitizer, and tests_threads builds them.
add_custom_target(tests_threads)
function(vantiko_tests)
  cmake_parse_arguments(ARG "" "" "LINK;PROPERTIES;DEPENDS;THREADS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(threaded ${ARG_THREADS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${threaded}.cpp)
      message(FATAL_ERROR "vantiko_tests: THREADS names ${threaded}, which is no test of ${folder}")
    endif()
  endforeach()
  # tests_<folder> builds every test of the folder, for runs of one label only.
  add_custom_target(tests_${folder})
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${folder}_${base})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main Threads::Threads)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_precompile_headers(${target} REUSE_FROM test_pch)
    target_compile_definitions(${target} PRIVATE
      TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}" TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${folder})
    add_dependencies(tests_${folder} ${target})
    if(ARG_DEPENDS)
      add_dependencies(${target} ${ARG_DEPENDS})
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${folder}." DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${folder} TIMEOUT 300 ${ARG_PROPERTIES})
    if(base IN_LIST ARG_THREADS)
      add_dependencies(tests_threads ${target})
      # The second label is set once the tests are discovered (the discovery's PROPERTIES cannot carry a
      # list): this script runs after the discovered tests' own, with their names in <target>_TESTS.
      set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_threads.cmake)
      file(WRITE ${label_script}
        "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${folder};threads\")\nendif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
    endif()
  endforeach()
endfunction()

# A parser fuzz target: <source> defines LLVMFuzzerTestOneInput. In every build it is linked with a
# small driver and run as a test over its corpus (seeds and kept findings); with clang and
# VANTIKO_FUZZ=ON it is also built as a libFuzzer binary (scripts/fuzz). The targets and their corpus
# folders are listed here only: build/fuzz_targets.txt ("<name> <corpus>" lines) tells scripts/fuzz.
option(VANTIKO_FUZZ "Build libFuzzer targets (clang only)" OFF)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "")
function(vantiko_fuzz_target name source corpus)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  add_executable(${name}_replay ${source} ${CMAKE_SOURCE_DIR}/tests/fuzz_replay.cpp)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LINK})
  set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fuzz)
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${name} ${corpus}\n")
  add_test(NAME fuzz.${name}.corpus COMMAND ${name}_replay ${corpus})
  # A slow input fails the test in two minutes instead of holding the run up.
  set_tests_properties(fuzz.${name}.corpus PROPERTIES LABELS fuzz TIMEOUT 120)
  if(VANTIKO_FUZZ)
    add_executable(${name}_fuzz ${source})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name}_fuzz PRIVATE ${ARG_LINK})
    set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
endfunction()
