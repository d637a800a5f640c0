# Test helpers shared by every test folder.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# unit_tests: every program a test labelled "unit" runs, and nothing else, so that a build that
# only runs those tests (scripts/test.sh asan) compiles no more than they need. A unit test
# whose program is left out of it fails to run there; it is not skipped.
add_custom_target(unit_tests)

# fci_unit_test(NAME SOURCES src... LIBS lib...)
# Builds one GoogleTest executable and registers each of its tests with CTest
# under the label "unit" (virtual clock, in process: fast and deterministic).
function(fci_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit)
  add_dependencies(unit_tests ${name})
endfunction()

# fci_integration_test(NAME SOURCES src... LIBS lib...)
# Same, labelled "integration": real module, pty and real time.
function(fci_integration_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS integration)
endfunction()
