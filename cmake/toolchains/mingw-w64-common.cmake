# What both Windows toolchains share; each names its processor and compiler triplet
# (RIVO_MINGW_TRIPLET) and includes this file.
set(CMAKE_SYSTEM_NAME Windows)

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
