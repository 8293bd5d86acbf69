# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads): the
# test build for machines that cannot run 32-bit x86 code. It is never
# shipped; the product is the i686 build (mingw-i686.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
