# Run after a test executable is built (cmake -P): lists its tests and writes one ctest test per
# test suite, each running that suite's tests in one process.
#
# A process per test cost more than most tests themselves: each starts Qt, loads the executable's
# libraries and sets up a fresh home for a test of a few milliseconds. Run per suite, the 2-core
# suite took a quarter less time, and every test still gets its fresh home (the test main's listener).
#
# A suite whose tests' limits add up past MOST_SECONDS runs as several tests, its shards (GoogleTest's
# own: the n-th of its tests runs in shard n modulo their count), "<suite>.1of3" and so on: a test added
# to the suite later falls into one by itself, and each shard's limit stays under CI's for the whole run.
#
# Variables: EXECUTABLE, WORKING_DIRECTORY, EXCLUDE (a gtest filter of tests run elsewhere, may be
# empty), SERIAL (ON: every suite runs alone), TIMEOUT (seconds per test), MOST_SECONDS (a test's
# limit at most), FIRST (suites, ':' between them, that ctest starts first) and FIRST_COST, OUTPUT (the
# ctest file).
# With XVFB (xvfb-run), only the suites of SUITES (':' between them) are written, each run on a display
# of its own on the xcb platform as "<suite>Xvfb".

# if(... IN_LIST ...) in a script run with -P.
cmake_policy(SET CMP0057 NEW)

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

string(REPLACE ":" ";" first "${FIRST}")
string(REPLACE ":" ";" wanted "${SUITES}")
set(launcher "")
set(suffix "")
if(XVFB)
  set(launcher "[==[${XVFB}]==] -a [==[${CMAKE_COMMAND}]==] -E env QT_QPA_PLATFORM=xcb ")
  set(suffix "Xvfb")
endif()
set(content "")
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0 OR (XVFB AND NOT suite IN_LIST wanted))
    continue()
  endif()
  set(filter "${suite}.*")
  if(EXCLUDE)
    string(APPEND filter "-${EXCLUDE}")
  endif()
  # Each test keeps the budget it had alone: the suite's limit is their sum, so that a hang in its
  # last test is still named by the test main's watchdog (each case's own limit) before ctest ends
  # the process unnamed. A hung case ends at its own limit whatever the suite's.
  math(EXPR shards "(${TIMEOUT} * ${count_${suite}} + ${MOST_SECONDS} - 1) / ${MOST_SECONDS}")
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    math(EXPR timeout "${TIMEOUT} * ((${count_${suite}} - ${shard} + ${shards} - 1) / ${shards})")
    set(name "${suite}${suffix}")
    set(environment "")
    if(shards GREATER 1)
      math(EXPR ordinal "${shard} + 1")
      string(APPEND name ".${ordinal}of${shards}")
      set(environment " ENVIRONMENT [==[GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}]==]")
    endif()
    string(APPEND content
      "add_test([==[${name}]==] ${launcher}[==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
      " TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION [==[\\[ ALL SKIPPED \\]]==]${environment}")
    if(SERIAL)
      string(APPEND content " RUN_SERIAL TRUE")
    endif()
    if(suite IN_LIST first)
      string(APPEND content " COST ${FIRST_COST}")
      # The shards of a suite that starts first each run the application as it ships: two slots each,
      # so that on 2 cores two of them run at once, as the suite and its display run did unsplit.
      if(shards GREATER 1)
        string(APPEND content " PROCESSORS 2")
      endif()
    endif()
    string(APPEND content ")\n")
  endforeach()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
