# Run in script mode after a test program is linked: lists its GoogleTest
# cases and writes the CTest file that runs them (CTEST_FILE).
#
# A test program's fixed cost (loading its shared libraries, the sanitizers'
# set-up and the leak check at exit, the demo data a fixture loads once a
# process) is often larger than its cases, so by default all its cases run
# together in one process, as one CTest test named "<program>.*"; its output
# names the failed cases. With PER_CASE set, every case is a CTest test of
# its own, for programs whose cases start programs of their own and are
# better run side by side.
#
# LONG_CASES, a regular expression of "Suite.Case" names, marks cases that
# play two games at once: their work is several times a walk's, so that with
# eight programs sharing two cores they need more than the suite's timeout
# on the clock (their own waits count the games' processor time, and catch
# a game that hangs). They get kLongCaseTimeout seconds.
#
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, CTEST_FILE, PER_CASE (ON/OFF),
# LONG_CASES.

set(kLongCaseTimeout 3600)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the cases of ${TEST_EXECUTABLE} failed (${status}):\n${errors}")
endif()

# The listing: "Suite." lines, each followed by "  Case" lines; either may
# end in a "# GetParam() = ..." comment, which may hold anything.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ ]+)")
    set(name "${CMAKE_MATCH_1}")
    if(suite STREQUAL "" OR name MATCHES "^DISABLED_" OR suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    list(APPEND cases_${suite_id} "${name}")
  elseif(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" suite_id)
    list(APPEND suites "${suite}")
    set(cases_${suite_id})
  endif()
endforeach()

get_filename_component(program "${TEST_EXECUTABLE}" NAME)
set(skip_regex [==[\[  SKIPPED \]]==])
set(script "")
set(total 0)
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" suite_id)
  list(LENGTH cases_${suite_id} count)
  math(EXPR total "${total} + ${count}")
  if(NOT PER_CASE)
    continue()
  endif()
  foreach(name IN LISTS cases_${suite_id})
    string(APPEND script
      "add_test([==[${suite}.${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${name}]==])\n"
      "set_tests_properties([==[${suite}.${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " SKIP_REGULAR_EXPRESSION [==[${skip_regex}]==])\n")
    if(LONG_CASES AND "${suite}.${name}" MATCHES "${LONG_CASES}")
      string(APPEND script
        "set_tests_properties([==[${suite}.${name}]==] PROPERTIES TIMEOUT ${kLongCaseTimeout})\n")
    endif()
  endforeach()
endforeach()
if(NOT PER_CASE AND total GREATER 0)
  # A program where only some cases skip still passes; one where every case
  # skips passes too, as gtest gives no single line for it.
  set(test "${program}.*")
  string(APPEND script
    "add_test([==[${test}]==] [==[${TEST_EXECUTABLE}]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==])\n")
endif()

file(WRITE "${CTEST_FILE}" "${script}")
