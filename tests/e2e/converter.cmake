# End-to-end tests of qordan: the built program run on fixtures each test makes itself.

# The suite as the program `name`, run against the qordan at `qordan` (qemu.cmake runs it
# against another build's).
function(add_converter_e2e_suite name qordan)
  add_executable(${name}
    converter/run_qordan.cc
    converter/converter_e2e_test.cc
    converter/terminal_e2e_test.cc
    converter/streams_e2e_test.cc
  )
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE QORDAN_PATH="${qordan}")
  target_link_libraries(${name} PRIVATE test_support GTest::gtest_main qordan_version)
endfunction()

add_converter_e2e_suite(converter_e2e_tests $<TARGET_FILE:qordan>)
add_dependencies(converter_e2e_tests qordan)
# Both programs' options, where the viewer is built.
if(QORDAN_VIEWER)
  target_sources(converter_e2e_tests PRIVATE options_e2e_test.cc)
  target_compile_definitions(converter_e2e_tests PRIVATE QORDANMAN_PATH="$<TARGET_FILE:qordanman>"
    EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(converter_e2e_tests qordanman)
endif()
gtest_discover_tests(converter_e2e_tests TEST_PREFIX "converter_e2e.")

# The example database converted and read back by independent dBASE readers.
add_test(NAME converter_interop.example_read_by_dbfread_dbf_and_gdal
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/converter/interop.py
          $<TARGET_FILE:qordan> ${PROJECT_SOURCE_DIR}/examples ${CMAKE_CURRENT_BINARY_DIR}/interop)

# The JavaScript readers of the README's commands (SheetJS's xlsx and dbffile), at the versions
# of converter/js/package-lock.json, from the npm registry into this build folder.
add_test(NAME converter_interop.js_readers_installed
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-js-readers ${CMAKE_CURRENT_BINARY_DIR}/js-readers)
set_tests_properties(converter_interop.js_readers_installed PROPERTIES FIXTURES_SETUP js_readers)

# The README's commands for opening a table, run as written on a table with text above 127,
# dates and numbers, read by LibreOffice (CSV and .xlsx), GDAL, dbfread, dbf, dbview, pgdbf into
# a PostgreSQL server of the test's own, R, Perl's XBase, dbfdump, SheetJS and dbffile: every
# value checked.
add_test(NAME converter_interop.readme_reader_commands_verbatim
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/converter/readers.py
          $<TARGET_FILE:qordan> ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/man/qordan.1
          ${CMAKE_CURRENT_BINARY_DIR}/readers ${CMAKE_CURRENT_BINARY_DIR}/js-readers/node_modules)
set_tests_properties(converter_interop.readme_reader_commands_verbatim
  PROPERTIES FIXTURES_REQUIRED js_readers)
