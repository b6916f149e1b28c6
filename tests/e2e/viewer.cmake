# qordanman end to end: the built program on a pseudo-terminal, read through libvterm.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

add_executable(viewer_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/viewer/vterm_session.cc
  ${CMAKE_CURRENT_LIST_DIR}/viewer/viewer_e2e_test.cc)
target_link_libraries(viewer_e2e_tests PRIVATE PkgConfig::VTERM util GTest::gtest_main)
target_compile_definitions(viewer_e2e_tests PRIVATE
  QORDANMAN_PATH="$<TARGET_FILE:qordanman>"
  MANUAL_PATH="${CMAKE_SOURCE_DIR}/viewer/manual/manual.txt")
add_dependencies(viewer_e2e_tests qordanman)
gtest_discover_tests(viewer_e2e_tests TEST_PREFIX "viewer_e2e." PROPERTIES TIMEOUT 60)
