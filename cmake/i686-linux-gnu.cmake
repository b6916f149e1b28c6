# 32-bit x86 Linux (i386): off_t and time_t are 32 bits unless asked otherwise. Its static
# programs run natively on an x86-64 kernel.
set(QORDAN_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
