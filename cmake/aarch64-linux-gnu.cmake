# Cross build for 64-bit Arm Linux with Debian's cross compiler and the arm64 -dev packages of
# the libraries (multiarch: headers in /usr/include, libraries in /usr/lib/aarch64-linux-gnu).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DMORVALE_GUI=OFF ...
# Only the painting libraries and the tools are meant to build this way: no Qt, no tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Multiarch: with the library architecture set, find_library and find_package look in
# /usr/lib/aarch64-linux-gnu (never in the host's x86_64 folder); pkg-config likewise.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
