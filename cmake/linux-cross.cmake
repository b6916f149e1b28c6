# Cross-builds for Linux on another processor with Debian's cross compilers (the triple set
# by cmake/i686-linux-gnu.cmake or cmake/s390x-linux-gnu.cmake), statically linked, so that
# the programs and the suites run on the build machine without that processor's libraries:
# natively where the kernel runs them, else under the emulator the toolchain names.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QORDAN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QORDAN_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QORDAN_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
