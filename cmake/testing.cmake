# ferry_add_unit_test(NAME SOURCES ... LIBS ... [TIMEOUT s] [RESOURCE_LOCK name] [LABELS label...]
#                     [SUITES suite...] [SLOW_CASES filter]): one GoogleTest program, registered with
# CTest as one test that runs it whole, natively and under wine alike (a process per case would
# cost a sanitizer's or wine's start each); a failure still names its case in GoogleTest's output.
# `ctest -R NAME` runs the program; its --gtest_filter picks cases.
#   SUITES      one test per suite instead, NAME.SUITE, the rest of the program as NAME: for a long
#               program whose parts are worth running side by side.
#   SLOW_CASES  a --gtest_filter pattern of cases that take long: they become their own test,
#               NAME.slow, labelled slow, and leave every other test of the program; new cases that
#               match the pattern join it without listing.
# Tests that share a RESOURCE_LOCK never run at the same time.
function(ferry_add_unit_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;RESOURCE_LOCK;SLOW_CASES" "SOURCES;LIBS;LABELS;SUITES" ${ARGN})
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

  # The filters: each suite's own cases, and the rest as what no suite and no slow case takes.
  set(rest "")
  if(ARG_SLOW_CASES)
    set(rest "${ARG_SLOW_CASES}")
  endif()
  foreach(suite IN LISTS ARG_SUITES)
    set(filter "${suite}.*")
    if(ARG_SLOW_CASES)
      set(filter "${filter}-${ARG_SLOW_CASES}")
    endif()
    ferry_register_unit_test(${name}.${suite} ${name} "${filter}" "${ARG_LABELS}" ${properties})
    string(APPEND rest ":${suite}.*")
  endforeach()
  string(REGEX REPLACE "^:" "" rest "${rest}")
  if(rest)
    set(rest "-${rest}")
  endif()
  ferry_register_unit_test(${name} ${name} "${rest}" "${ARG_LABELS}" ${properties})
  if(ARG_SLOW_CASES)
    set(slow_labels ${ARG_LABELS})
    list(APPEND slow_labels slow)
    ferry_register_unit_test(${name}.slow ${name} "${ARG_SLOW_CASES}" "${slow_labels}" ${properties})
  endif()
endfunction()

# ferry_register_unit_test(TEST PROGRAM FILTER LABELS PROPERTIES...): PROGRAM run as TEST with
# --gtest_filter=FILTER (the whole program when FILTER is empty). A filter that matches no case
# passes; GoogleTest prints that it ran none.
function(ferry_register_unit_test test program filter labels)
  if(filter)
    add_test(NAME ${test} COMMAND ${program} --gtest_filter=${filter})
  else()
    add_test(NAME ${test} COMMAND ${program})
  endif()
  set_tests_properties(${test} PROPERTIES ${ARGN})
  if(labels)
    set_tests_properties(${test} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# ferry_tests_under_wine(): every test of the calling directory so far needs the display and
# wine's services (the wine_session fixture) when it runs under wine.
function(ferry_tests_under_wine)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests AND CMAKE_CROSSCOMPILING)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine_session)
  endif()
endfunction()
