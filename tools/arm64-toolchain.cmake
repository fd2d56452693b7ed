# Cross-building Tarnel for arm64 (the phones' Debian systems) on an amd64
# Debian machine, with Debian's cross compilers and the :arm64 development
# packages installed beside the host's through multiarch (tools/cross-arm64.sh
# installs them):
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=tools/arm64-toolchain.cmake
#
# The libraries are in the architecture's own folders (/usr/lib/aarch64-linux-gnu,
# /usr/include/aarch64-linux-gnu), so there is no separate root to search:
# the compilers look there themselves, and pkg-config reads only arm64's
# .pc files and the architecture-free ones. Build-time programs of the
# host (llvm-rc, wayland-scanner) are found as usual; the build's own
# tools (the icon and bitmap makers), its tests and the test discovery run
# under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The Debian architecture, for the package's and for dpkg-buildflags'.
set(TARNEL_DEBIAN_ARCH arm64)

set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The emulated programs load the arm64 loader and libraries of the
# multiarch packages (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu),
# whose libc is the one the :arm64 libraries were built against; the cross
# compiler's own copy in /usr/aarch64-linux-gnu (-L there) is of another
# Debian revision, and its loader with the multiarch libc hangs at the
# first thread. A caller may give an emulator of its own (tools/cross-arm64.sh
# adds the library that lets arm64 programs start arm64 programs without
# binfmt_misc).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "qemu-aarch64;-L;/")
endif()

# Programs from the host, libraries and headers for arm64 only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
