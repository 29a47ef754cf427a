# 32-bit x86 build on a 64-bit Debian host: the multilib compiler with -m32,
# linked against the i386 multiarch packages (qtbase5-dev:i386, libgtest-dev:i386).
# Use: cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

# Libraries, headers and package configurations come from the i386 tree only;
# the 64-bit ones must never be found, or the link mixes architectures.
set(CMAKE_PREFIX_PATH /usr/lib/i386-linux-gnu/cmake)
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_IGNORE_PATH
    /usr/lib/x86_64-linux-gnu
    /usr/lib/x86_64-linux-gnu/cmake
    /usr/lib/x86_64-linux-gnu/cmake/Qt5
    /usr/lib/x86_64-linux-gnu/cmake/Qt5Core
    /usr/lib/x86_64-linux-gnu/cmake/Qt5Network
    /usr/lib/x86_64-linux-gnu/cmake/GTest
    /usr/include/x86_64-linux-gnu/qt5)
# Build tools such as moc and rcc are host programs: the 64-bit ones serve both builds.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

# Whether the programs built here run natively or under qemu-i386 is chosen
# when the project is configured (cmake/i386_emulator.cmake).
