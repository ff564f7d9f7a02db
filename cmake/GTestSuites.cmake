# Read by CTest (through a test program's include file, see repchart_test):
# one test per GoogleTest suite of the program, named as the suite, which runs
# the suite's cases in one process. Set by the includer: exe (the program),
# dir (its working folder), env (its environment, NAME=VALUE;...).
#
# A test program starts in a fraction of a second, but under the sanitizers
# that start costs more than most of its cases; one process per suite instead
# of one per case keeps the cases' isolation where it matters (the fixtures of
# a suite set up and tear down per case all the same).
get_filename_component(program "${exe}" NAME)
if(NOT EXISTS "${exe}")
  add_test("${program}_NOT_BUILT" "${program}_NOT_BUILT")
  return()
endif()

foreach(pair IN LISTS env)
  string(REGEX MATCH "^[^=]+" key "${pair}")
  string(LENGTH "${key}=" skip)
  string(SUBSTRING "${pair}" ${skip} -1 value)
  set(ENV{${key}} "${value}")
endforeach()
execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${dir}"
  OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # The program cannot even list its cases: one test runs it whole and shows why.
  add_test("${program}" "${exe}")
  set_tests_properties("${program}" PROPERTIES WORKING_DIRECTORY "${dir}" ENVIRONMENT "${env}")
  return()
endif()

# A suite is a line that does not start with a space: "Suite." or
# "Prefix/Suite/0.  # TypeParam = ..."; gtest_main's greeting is not one.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main")
    continue()
  endif()
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    add_test("${suite}" "${exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${dir}" ENVIRONMENT "${env}")
  endif()
endforeach()
