# Cross-builds for Linux on another processor with Debian's cross compilers, statically
# linked, so that the programs and the suites run on the build machine without that
# processor's libraries: natively where the kernel runs them (i686), else under qemu-user,
# called by name (no binfmt registration is needed).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DQORDAN_CROSS_TRIPLE=TRIPLE
# TRIPLE is the prefix of Debian's g++-TRIPLE package, one of those below.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QORDAN_CROSS_TRIPLE)
# triple, CMAKE_SYSTEM_PROCESSOR, qemu-user's name for it ("-" where it runs natively)
set(qordan_cross_targets
    i686-linux-gnu i686 -
    s390x-linux-gnu s390x s390x
    aarch64-linux-gnu aarch64 aarch64
    arm-linux-gnueabihf armv7l arm
    arm-linux-gnueabi armv5tel arm
    powerpc64le-linux-gnu ppc64le ppc64le
    powerpc64-linux-gnu ppc64 ppc64
    riscv64-linux-gnu riscv64 riscv64
    mips64el-linux-gnuabi64 mips64 mips64el
    sparc64-linux-gnu sparc64 sparc64
    m68k-linux-gnu m68k m68k
    hppa-linux-gnu parisc hppa)
list(FIND qordan_cross_targets "${QORDAN_CROSS_TRIPLE}" at)
math(EXPR known "${at} % 3")
if(at LESS 0 OR NOT known EQUAL 0)
  message(FATAL_ERROR "QORDAN_CROSS_TRIPLE is '${QORDAN_CROSS_TRIPLE}': give one of "
                      "i686-linux-gnu, s390x-linux-gnu, aarch64-linux-gnu, ... "
                      "(cmake/linux-cross.cmake lists them)")
endif()
math(EXPR at_processor "${at} + 1")
math(EXPR at_qemu "${at} + 2")
list(GET qordan_cross_targets ${at_processor} CMAKE_SYSTEM_PROCESSOR)
list(GET qordan_cross_targets ${at_qemu} qemu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QORDAN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QORDAN_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${QORDAN_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT qemu STREQUAL "-")
  find_program(QORDAN_QEMU_${qemu} qemu-${qemu}-static)
  if(NOT QORDAN_QEMU_${qemu})
    message(FATAL_ERROR "The ${CMAKE_SYSTEM_PROCESSOR} build runs its programs under "
                        "qemu-${qemu}-static: install qemu-user-static (scripts/install-deps test)")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QORDAN_QEMU_${qemu}})
endif()
