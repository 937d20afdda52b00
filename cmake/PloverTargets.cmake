# The helpers every folder uses to add its tests and fuzzers beside its code.

# plover_add_test(NAME SOURCES file... [LIBRARIES lib...] [DEPENDS target...])
# A GoogleTest executable whose cases ctest runs one by one. DEPENDS names
# the built programs the test runs (plover, ploverc, kestrel).
function(plover_add_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} test_support GTest::gtest_main)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
endfunction()

# plover_add_fuzzer(NAME SOURCES file... [LIBRARIES lib...])
# A libFuzzer target, built only with PLOVER_FUZZ (clang); scripts/fuzz.sh
# runs it.
function(plover_add_fuzzer name)
  if(NOT PLOVER_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
