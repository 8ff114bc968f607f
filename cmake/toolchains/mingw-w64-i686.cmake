# Cross-builds for Windows (32-bit) with Debian's mingw-w64 compilers:
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
# The POSIX thread model of the compiler gives std::thread and std::mutex; its run-time
# libraries are linked statically (cmake/windows.cmake), so the outputs need no DLL of it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RIVO_MINGW_TRIPLET i686-w64-mingw32)

set(CMAKE_C_COMPILER ${RIVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RIVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RIVO_MINGW_TRIPLET}-windres)

# Libraries and headers for Windows come from the mingw-w64 tree only; programs
# (the build's own tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${RIVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
