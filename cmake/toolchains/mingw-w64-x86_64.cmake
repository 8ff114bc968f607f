# Cross-builds for Windows (64-bit) with Debian's mingw-w64 compilers:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
# The POSIX thread model of the compiler gives std::thread and std::mutex; its run-time
# libraries are linked statically (cmake/windows.cmake), so the outputs need no DLL of it.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RIVO_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
