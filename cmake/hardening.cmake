# The hardening of Debian's packages: the flags that dpkg-buildflags gives with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all on amd64 (stack protector strong, stack clash
# protection, CET control-flow protection, _FORTIFY_SOURCE, read-only relocations bound at
# start: relro and now; PIE is the compiler's default). Each compile flag only where the
# compiler takes it for the target (CET is x86 alone). _FORTIFY_SOURCE needs the optimiser, so
# Debug builds go without it. tests/install/check_package checks the result with
# hardening-check.
# A flag that the compiler takes with a warning that it does nothing for the target (hppa:
# the stack grows upwards, and it has no stack protector) counts as not taken.
include(CheckCXXCompilerFlag)
set(CMAKE_REQUIRED_FLAGS -Werror)
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "QORDAN_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
add_compile_options(-Werror=format-security
                    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(LINKER:-z,relro LINKER:-z,now)
