# qordanman end to end: the built program on a pseudo-terminal, read through libvterm.

# The terminal harness, shared with the hostile-terminal suite.
add_library(viewer_vterm_session STATIC ${CMAKE_CURRENT_LIST_DIR}/viewer/vterm_session.cc)
target_include_directories(viewer_vterm_session PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(viewer_vterm_session PUBLIC PkgConfig::VTERM util)
target_compile_definitions(viewer_vterm_session PUBLIC
  QORDANMAN_PATH="$<TARGET_FILE:qordanman>"
  MANUAL_PATH="${QORDAN_MANUAL_TEXT}")
add_dependencies(viewer_vterm_session qordanman)

add_executable(viewer_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/viewer/viewer_e2e_test.cc)
target_link_libraries(viewer_e2e_tests PRIVATE viewer_vterm_session test_support GTest::gtest_main)
gtest_discover_tests(viewer_e2e_tests TEST_PREFIX "viewer_e2e." PROPERTIES TIMEOUT 600)
