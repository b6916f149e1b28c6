# The Windows build (cmake/mingw-w64.cmake): GoogleTest built from the sources Debian ships,
# with this toolchain, and every test program run under Wine through build-win/wine-run.
# The programs' version resources are compiled by windres.
enable_language(RC)
set(QORDAN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
# qordan-wine and qordanman-wine: the programs as Linux commands, for the end-to-end tests of
# the Linux build.
foreach(wrapper qordan-wine qordanman-wine)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${wrapper}.in ${CMAKE_BINARY_DIR}/${wrapper}
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE @ONLY)
endforeach()
# Tests are listed when ctest runs, not at build time: building needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

include(${CMAKE_CURRENT_LIST_DIR}/googletest-source.cmake)

# GCC 12's -Wrestrict misfires on std::string concatenation in its own headers (GCC bug
# 105329), which MinGW's optimised builds reach.
add_compile_options(-Wno-restrict)

# A VERSIONINFO resource for the program `name` (windows/version.rc.in), so that Explorer's
# Properties show the product, its version and what the program is.
function(qordan_version_resource name description)
  set(NAME ${name})
  set(DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/generated/${name}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/windows/version.rc.in ${rc} @ONLY)
  target_sources(${name} PRIVATE ${rc})
endfunction()

# qordan-VERSION-win64.zip: the folder qordan-VERSION-win64 with the programs (stripped of
# their debugging information), the Windows README (windows/README.txt, as Windows text: CR
# LF), the example database, whose commands the README gives, and the licence (LICENSE.txt,
# CR LF), whose notice goes with every copy.
function(qordan_windows_dist)
  qordan_version_resource(qordan "FileExpress to dBASE converter")
  qordan_version_resource(qordanman "Manual viewer of the FileExpress to dBASE converter")
  set(folder qordan-${PROJECT_VERSION}-win64)
  set(stage ${CMAKE_BINARY_DIR}/dist)
  set(zip ${CMAKE_BINARY_DIR}/${folder}.zip)
  set(examples ${PROJECT_SOURCE_DIR}/examples/customers.hdr ${PROJECT_SOURCE_DIR}/examples/customers.dta)
  # The test build makes it too: the Linux build's tests check it (tests/e2e/windows.cmake).
  if(QORDAN_TESTS)
    set(in_all ALL)
  endif()
  add_custom_target(windows-dist ${in_all}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/${folder}/examples
    COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/${folder}/qordan.exe $<TARGET_FILE:qordan>
    COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/${folder}/qordanman.exe $<TARGET_FILE:qordanman>
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/windows/README.txt
            -DOUT=${stage}/${folder}/README.txt -DPROJECT_VERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${stage}/${folder}/LICENSE.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -E copy ${examples} ${stage}/${folder}/examples
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${folder}
    DEPENDS qordan qordanman ${PROJECT_SOURCE_DIR}/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
            ${examples}
    COMMENT "Packing ${zip}"
    VERBATIM)
endfunction()
