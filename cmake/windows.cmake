# The Windows build: cross-built with Debian's mingw-w64 (cmake/toolchains/), run and
# tested under Wine. Included by the top-level CMakeLists.txt when building for Windows.

# Self-contained outputs: the C++ run-time, libgcc and winpthread are linked into every
# program and DLL, so a Windows machine without a compiler runs them as they are
# (tests/windows checks the imports of what is shipped).
add_link_options(-static)
# Windows 7 and later; the A (8-bit) variants of the system calls are named explicitly.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

# Header-only libraries come from the build machine's /usr/include, but that folder
# must never be searched for a Windows build (its C library headers would win over
# mingw-w64's). A folder that holds only links to them stands in, behind small
# package files so find_package() finds them as on Linux.
set(rivo_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${rivo_host_headers}/include)
foreach(pkg IN ITEMS "nlohmann_json;nlohmann_json::nlohmann_json;nlohmann" "CLI11;CLI11::CLI11;CLI")
  list(GET pkg 0 name)
  list(GET pkg 1 target)
  list(GET pkg 2 folder)
  if(EXISTS /usr/include/${folder})
    file(CREATE_LINK /usr/include/${folder} ${rivo_host_headers}/include/${folder} SYMBOLIC)
    file(WRITE ${rivo_host_headers}/${name}/${name}Config.cmake
         "if(NOT TARGET ${target})\n"
         "  add_library(${target} INTERFACE IMPORTED)\n"
         "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${rivo_host_headers}/include)\n"
         "endif()\n")
    file(WRITE ${rivo_host_headers}/${name}/${name}ConfigVersion.cmake
         "set(PACKAGE_VERSION 99)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
    set(${name}_DIR ${rivo_host_headers}/${name} CACHE PATH "" FORCE)
  endif()
endforeach()
# toml11 (the collector's site files) is used as on Linux, where /usr/include is
# searched for every target: here the stand-in folder is.
foreach(item IN ITEMS toml.hpp toml)
  if(EXISTS /usr/include/${item})
    file(CREATE_LINK /usr/include/${item} ${rivo_host_headers}/include/${item} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${rivo_host_headers}/include)

# SQLite, for the collector's store: the amalgamation that scripts/bootstrap-windows
# makes from Debian's sqlite3 source package, compiled here with the cross compiler.
# Without it the Windows build has no collector.
set(RIVO_WINDOWS_SQLITE /usr/local/share/rivo-windows/sqlite3 CACHE PATH "SQLite's amalgamation, built for Windows")
if(EXISTS ${RIVO_WINDOWS_SQLITE}/sqlite3.c)
  enable_language(C)
  add_library(rivo_sqlite3 STATIC ${RIVO_WINDOWS_SQLITE}/sqlite3.c)
  target_include_directories(rivo_sqlite3 SYSTEM PUBLIC ${RIVO_WINDOWS_SQLITE})
  # Safe for the collector's threads (one connection each); a store loads no extension.
  target_compile_definitions(rivo_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
  # Its own code, not held to this project's warnings.
  target_compile_options(rivo_sqlite3 PRIVATE -w)
  add_library(SQLite::SQLite3 ALIAS rivo_sqlite3)
endif()

# GoogleTest built from Debian's sources with the cross compiler.
set(RIVO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for Windows")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${RIVO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set(GTest_FOUND TRUE)

# ctest runs the programs under Wine: 64-bit ones with Debian's wine64 loader, 32-bit
# ones with its wine, which starts them with wine32's loader (scripts/bootstrap-windows
# installs it where the kernel runs i386 programs). A build needs no Wine
# (tests/CMakeLists.txt registers each test program as one ctest entry when cross-built).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(rivo_wine_names wine64 wine)
else()
  set(rivo_wine_names wine)
endif()
find_program(RIVO_WINE NAMES ${rivo_wine_names} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RIVO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RIVO_WINE})
endif()

# DLLs are named as Windows names them: rivo.dll, UsbMf010.dll (no "lib" in front).
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")
# Programs and DLLs in one folder, as they are shipped: the loader finds rivo.dll and
# UsbMf010.dll beside the program that needs them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
