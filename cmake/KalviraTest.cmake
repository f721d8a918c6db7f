find_package(GTest REQUIRED)
include(GoogleTest)

# kalvira_add_test(name source...): one test executable linked with the test-support library.
function(kalvira_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kalvira_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
