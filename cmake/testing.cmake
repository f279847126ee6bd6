# ferry_add_unit_test(NAME SOURCES ... LIBS ... [TIMEOUT s] [RESOURCE_LOCK name]): one GoogleTest
# program, registered with CTest; tests that share a RESOURCE_LOCK never run at the same time.
# Native programs are split into one CTest test per case; Windows programs run whole under
# wine (the emulator), since listing their cases would start wine at build time.
function(ferry_add_unit_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(CMAKE_CROSSCOMPILING)
    list(APPEND properties FIXTURES_REQUIRED wine_session)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest gmock gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${properties})
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# ferry_tests_under_wine([LABELS label...]): every test of the calling directory so far needs the
# display and wine's services (the wine_session fixture) when it runs under wine, and carries the
# labels given (a developer leaves the slow ones out with `ctest -LE slow`).
function(ferry_tests_under_wine)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(NOT tests)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine_session)
  endif()
  if(ARG_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
