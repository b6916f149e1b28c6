# qordan of another processor's build under qemu-user, for each build folder that
# QORDAN_QEMU_DIRS names (make test-s390x and make test-cross make them; make test-plain and
# make test-cross pass them): the converter's end-to-end suite once more, its expected tables
# being those this build's qordan writes, and the example database and the fuzz corpus's
# databases converted by both programs, compared byte for byte. The tests are named after the
# folder (build-s390x: s390x_e2e.*, build-cross/hppa: hppa_e2e.*). One case stays the native
# build's: the signals that end it, as qemu-user keeps the real-time signals for itself.
foreach(dir IN LISTS QORDAN_QEMU_DIRS)
  get_filename_component(processor ${dir} NAME)
  string(REGEX REPLACE "^build-" "" processor ${processor})
  if(NOT EXISTS ${dir}/qordan-qemu)
    message(FATAL_ERROR "QORDAN_QEMU_DIRS: ${dir} is not a build folder for qemu-user "
                        "(it has no qordan-qemu)")
  endif()
  add_converter_e2e_suite(${processor}_e2e_tests ${dir}/qordan-qemu)
  gtest_discover_tests(${processor}_e2e_tests TEST_PREFIX "${processor}_e2e."
    DISCOVERY_TIMEOUT 60 TEST_FILTER "-OnATerminal.EverySignalThatEndsItRestoresTheModeFirst")

  add_test(NAME ${processor}_e2e.same_files_output_and_status_as_this_build
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/converter/same_tables.py
            $<TARGET_FILE:qordan> ${dir}/qordan-qemu ${PROJECT_SOURCE_DIR}/examples
            ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus ${CMAKE_CURRENT_BINARY_DIR}/same-${processor})
endforeach()
