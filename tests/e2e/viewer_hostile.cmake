# qordanman under a hostile terminal: hang-ups, signals, resize storms, bursts of keys.
add_executable(viewer_hostile_tests
  ${CMAKE_CURRENT_LIST_DIR}/viewer_hostile/hostile_session.cc
  ${CMAKE_CURRENT_LIST_DIR}/viewer_hostile/viewer_hostile_test.cc)
target_link_libraries(viewer_hostile_tests PRIVATE viewer_vterm_session test_support GTest::gtest_main)
gtest_discover_tests(viewer_hostile_tests TEST_PREFIX "viewer_hostile." PROPERTIES TIMEOUT 600)
