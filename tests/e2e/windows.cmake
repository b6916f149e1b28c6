# qordan.exe under Wine, when QORDAN_WINDOWS_DIR names a Windows build (make test-windows
# makes one; make test passes it): the converter's end-to-end suite once more, its expected
# bytes being the Linux results (qordan-wine reads the CR LF lines as LF); the lock protocol
# against another Windows program; the example's table read by the independent readers;
# qordan.exe and qordanman.exe on Wine's console in a pseudo-terminal.
# Three cases stay Linux's: the case-blind name matching that Windows does natively, SIGINT,
# which Windows has as a console event, and names that are no text (Windows names are UTF-16).
if(QORDAN_WINDOWS_DIR)
  set(win ${QORDAN_WINDOWS_DIR})
  add_executable(windows_e2e_tests
    converter/run_qordan.cc
    converter/converter_e2e_test.cc
    windows/windows_locks_e2e_test.cc
    windows/windows_options_e2e_test.cc
  )
  target_include_directories(windows_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(windows_e2e_tests PRIVATE QORDAN_PATH="${win}/qordan-wine"
    WINE_RUN="${win}/wine-run" LOCK_HOLDER="${win}/lock_holder.exe"
    RANGE_READER="${win}/range_reader.exe"
    QORDAN_EXE="${win}/qordan.exe" QORDANMAN_EXE="${win}/qordanman.exe")
  target_link_libraries(windows_e2e_tests PRIVATE test_support GTest::gtest_main qordan_version)
  gtest_discover_tests(windows_e2e_tests TEST_PREFIX "windows_e2e." DISCOVERY_TIMEOUT 60
    TEST_FILTER "-Qordan.InterruptDuringAConversionIsIgnored:Qordan.ReplacesAnExistingTableWhateverItsCase:Qordan.NamesAreTheirBytes")

  # qordanman.exe on a pseudo-terminal: the viewer's terminal harness, starting it through Wine.
  add_library(windows_vterm_session STATIC viewer/vterm_session.cc)
  target_include_directories(windows_vterm_session PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(windows_vterm_session PUBLIC PkgConfig::VTERM util)
  target_compile_definitions(windows_vterm_session PUBLIC
    QORDANMAN_PATH="${win}/qordanman-wine" QORDANMAN_PRODUCT_PATH="${win}/qordanman-wine"
    MANUAL_PATH="${QORDAN_MANUAL_TEXT}")
  add_executable(windows_viewer_e2e_tests windows/windows_viewer_e2e_test.cc)
  target_include_directories(windows_viewer_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(windows_viewer_e2e_tests PRIVATE windows_vterm_session test_support
                        GTest::gtest_main)
  gtest_discover_tests(windows_viewer_e2e_tests TEST_PREFIX "windows_e2e." PROPERTIES TIMEOUT 600)

  # qordan.exe with its console on a pseudo-terminal: console keys and Ctrl-C.
  add_executable(windows_console_e2e_tests windows/windows_console_e2e_test.cc)
  target_include_directories(windows_console_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(windows_console_e2e_tests PRIVATE WINE_RUN="${win}/wine-run"
    QORDAN_EXE="${win}/qordan.exe")
  target_link_libraries(windows_console_e2e_tests PRIVATE test_support GTest::gtest_main util)
  gtest_discover_tests(windows_console_e2e_tests TEST_PREFIX "windows_e2e." PROPERTIES TIMEOUT 600)

  # The zip (windows-dist, which the Windows test build makes): its layout, stripped programs
  # with their version resources, the README as Windows text, and its commands under Wine.
  find_program(MINGW_OBJDUMP x86_64-w64-mingw32-objdump)
  if(NOT MINGW_OBJDUMP)
    message(FATAL_ERROR "The Windows tests need x86_64-w64-mingw32-objdump: install "
                        "binutils-mingw-w64-x86-64 (scripts/install-deps test)")
  endif()
  add_test(NAME windows_e2e.zip.layout_programs_readme_and_its_commands
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_zip.py ${win}
            ${PROJECT_VERSION} ${MINGW_OBJDUMP})

  add_test(NAME windows_e2e.interop.example_read_by_dbfread_dbf_and_gdal
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/converter/interop.py
            ${win}/qordan-wine ${PROJECT_SOURCE_DIR}/examples ${CMAKE_CURRENT_BINARY_DIR}/interop-windows)
endif()
