# The Windows build (cmake/mingw-w64.cmake): GoogleTest built from the sources Debian ships,
# with this toolchain, and every test program run under Wine through build-win/wine-run.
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

set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: googletest)")
if(QORDAN_TESTS AND EXISTS ${GTEST_SOURCE_DIR}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# GCC 12's -Wrestrict misfires on std::string concatenation in its own headers (GCC bug
# 105329), which MinGW's optimised builds reach.
add_compile_options(-Wno-restrict)

# qordan-VERSION-win64.zip: the programs and the README as Windows text (CR LF).
function(qordan_windows_dist)
  set(stage ${CMAKE_BINARY_DIR}/dist)
  set(zip ${CMAKE_BINARY_DIR}/qordan-${PROJECT_VERSION}-win64.zip)
  set(programs)
  set(names README.txt)
  foreach(program qordan qordanman)
    if(TARGET ${program})
      list(APPEND programs $<TARGET_FILE:${program}>)
      list(APPEND names $<TARGET_FILE_NAME:${program}>)
    endif()
  endforeach()
  add_custom_target(windows-dist
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${programs} ${stage}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md -DOUT=${stage}/README.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${names}
    DEPENDS ${programs}
    COMMENT "Packing ${zip}"
    VERBATIM)
endfunction()
