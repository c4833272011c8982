# Cross-compiles the ARM programs (the rows of variants/programs.txt whose arch is aarch64) for
# 64-bit ARM Linux on an x86-64 Debian machine (g++-aarch64-linux-gnu), against the arm64
# libraries of Debian's multiarch (libpng-dev:arm64, libsdl2-dev:arm64, libgtest-dev:arm64), and
# runs what the build and its tests start under qemu's user-mode emulation (qemu-user). A native
# build on an ARM machine needs none of this: the release preset builds the ARM rows there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(CMAKE_CXX_COMPILER NAMES aarch64-linux-gnu-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES aarch64-linux-gnu-gcc)
find_program(FACETLAB_OBJDUMP NAMES aarch64-linux-gnu-objdump)
find_program(PKG_CONFIG_EXECUTABLE NAMES aarch64-linux-gnu-pkg-config)
# The emulator loads the programs with multiarch's loader and C library (libc6:arm64, which the
# arm64 libraries above bring), beside those libraries: its paths are the host's own (-L /). The
# cross toolchain's copy of the C library under /usr/aarch64-linux-gnu is another build of it,
# whose loader does not match multiarch's libc.so.6 (a program hangs in its first thread).
find_program(FACETLAB_QEMU NAMES qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${FACETLAB_QEMU} -L /)

# Multiarch keeps the arm64 libraries beside the host's, in /usr/lib/aarch64-linux-gnu, and the
# headers in /usr/include; the cross toolchain's own are under /usr/aarch64-linux-gnu.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
