# Run after a test executable is built (cmake -P): lists its tests and writes one ctest test per
# test suite, each running that suite's tests in one process.
#
# A process per test cost more than most tests themselves: each starts Qt, loads the executable's
# libraries and sets up a fresh home for a test of a few milliseconds. Run per suite, the 2-core
# suite took a quarter less time, and every test still gets its fresh home (the test main's listener).
#
# Variables: EXECUTABLE, WORKING_DIRECTORY, EXCLUDE (a gtest filter of tests run elsewhere, may be
# empty), SERIAL (ON: every suite runs alone), TIMEOUT (seconds per test), OUTPUT (the ctest file).

set(filter "")
if(EXCLUDE)
  set(filter "--gtest_filter=-${EXCLUDE}")
endif()
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests ${filter}
  WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT 60
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${listing}${errors}")
endif()

# The listing: "Suite." lines, each followed by its tests indented by two spaces; parameterized ones
# carry "  # GetParam() = ..." after the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(content "")
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0)
    continue()
  endif()
  # Each test keeps the budget it had alone: the suite's limit is their sum, so that a hang in its
  # last test is still named by the test main's watchdog (each case's own limit) before ctest ends
  # the process unnamed. A hung case ends at its own limit whatever the suite's.
  math(EXPR timeout "${TIMEOUT} * ${count_${suite}}")
  set(filter "${suite}.*")
  if(EXCLUDE)
    string(APPEND filter "-${EXCLUDE}")
  endif()
  string(APPEND content
    "add_test([==[${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION [==[\\[ ALL SKIPPED \\]]==]")
  if(SERIAL)
    string(APPEND content " RUN_SERIAL TRUE")
  endif()
  string(APPEND content ")\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
