# qordan of a big-endian build under qemu-user, when QORDAN_S390X_DIR names an s390x build
# (make test-s390x makes one; make test passes it): the converter's end-to-end suite once
# more, its expected tables being those this build's qordan writes, and the example database
# and the fuzz corpus's databases converted by both programs, compared byte for byte. One
# case stays the native build's: the signals that end it, as qemu-user keeps the real-time
# signals for itself.
if(QORDAN_S390X_DIR)
  set(s390x ${QORDAN_S390X_DIR})
  add_converter_e2e_suite(s390x_e2e_tests ${s390x}/qordan-qemu)
  gtest_discover_tests(s390x_e2e_tests TEST_PREFIX "s390x_e2e." DISCOVERY_TIMEOUT 60
    TEST_FILTER "-OnATerminal.EverySignalThatEndsItRestoresTheModeFirst")

  add_test(NAME s390x_e2e.same_files_output_and_status_as_this_build
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/converter/same_tables.py
            $<TARGET_FILE:qordan> ${s390x}/qordan-qemu ${PROJECT_SOURCE_DIR}/examples
            ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus ${CMAKE_CURRENT_BINARY_DIR}/same-s390x)
endif()
