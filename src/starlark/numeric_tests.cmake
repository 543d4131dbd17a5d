# Unit tests for the integer and float helpers (bigint, numfmt); they need
# nothing but the standard library, so they build from their own sources.
add_executable(starlark_numeric_test
  ${CMAKE_CURRENT_LIST_DIR}/bigint_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/numfmt_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bigint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/numfmt.cpp)
target_include_directories(starlark_numeric_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(starlark_numeric_test PRIVATE GTest::gtest_main)
gtest_discover_tests(starlark_numeric_test)
