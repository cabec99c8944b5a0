# SPDX-License-Identifier: MIT
# The hardening a Debian package is built with: checked string and memory
# functions (_FORTIFY_SOURCE=2, in optimised builds, where it works), a stack
# protector on functions with arrays or addresses of locals, a
# position-independent executable, and relocations resolved at start and then
# made read-only. Applies to every target, so the tests and benchmarks run the
# code as it ships.
#
# The sanitizer and fuzz builds leave _FORTIFY_SOURCE out: AddressSanitizer
# checks those functions itself and the two get in each other's way. A
# _FORTIFY_SOURCE given in CMAKE_CXX_FLAGS (as a Debian build passes it) is
# left as given; otherwise any level the compiler sets by itself is replaced,
# so that redefining it is no warning.

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)

if(NOT TABCONV_SANITIZE AND NOT TABCONV_FUZZERS AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
