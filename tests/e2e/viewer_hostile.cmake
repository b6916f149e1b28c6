# qordanman under a hostile terminal: hang-ups, signals, resize storms, bursts of keys.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

if(TARGET qordanman)
  add_executable(viewer_hostile_tests
    ${CMAKE_CURRENT_LIST_DIR}/viewer_hostile/hostile_session.cc
    ${CMAKE_CURRENT_LIST_DIR}/viewer_hostile/viewer_hostile_test.cc)
  target_link_libraries(viewer_hostile_tests PRIVATE PkgConfig::VTERM util GTest::gtest_main)
  target_compile_definitions(viewer_hostile_tests PRIVATE QORDANMAN_PATH="$<TARGET_FILE:qordanman>")
  add_dependencies(viewer_hostile_tests qordanman)
  gtest_discover_tests(viewer_hostile_tests TEST_PREFIX "viewer_hostile." PROPERTIES TIMEOUT 120)
endif()
