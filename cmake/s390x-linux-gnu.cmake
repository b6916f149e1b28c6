# 64-bit IBM Z Linux (s390x), big-endian: every program of the build runs under qemu-user,
# called by name (no binfmt registration is needed).
set(QORDAN_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

find_program(QORDAN_QEMU qemu-s390x-static)
if(NOT QORDAN_QEMU)
  message(FATAL_ERROR "The s390x build runs its programs under qemu-s390x-static: install "
                      "qemu-user-static (scripts/install-deps test)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${QORDAN_QEMU})
