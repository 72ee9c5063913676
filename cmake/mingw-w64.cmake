# Cross-builds the native Windows program with Debian's mingw-w64:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The shipped program is 32-bit (i686), so one file loads on every Windows from XP SP3 on, 32- and
# 64-bit. -DUPDATER_WINDOWS_ARCH=x86_64 builds a 64-bit one instead (XP x64 / Server 2003 on).
# The win32 thread model: the posix one links winpthreads, which imports GetTickCount64 (Vista).
set(UPDATER_WINDOWS_ARCH i686 CACHE STRING "Processor of the Windows build: i686 (shipped) or x86_64")
set_property(CACHE UPDATER_WINDOWS_ARCH PROPERTY STRINGS i686 x86_64)

set(CMAKE_SYSTEM_NAME Windows)
if(UPDATER_WINDOWS_ARCH STREQUAL "x86_64")
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  # The first 64-bit Windows is 5.2.
  set(windows_version_major 5)
  set(windows_version_minor 2)
else()
  set(CMAKE_SYSTEM_PROCESSOR i686)
  # Windows XP.
  set(windows_version_major 5)
  set(windows_version_minor 1)
endif()

set(mingw_prefix ${UPDATER_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-win32)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-win32)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The oldest Windows the program serves: the headers hide every later function from our code, and
# the loader's operating-system and subsystem versions say where the file may load.
set(UPDATER_WINDOWS_VERSION "0x0${windows_version_major}0${windows_version_minor}")
set(windows_version_flags
    "-Wl,--major-os-version,${windows_version_major},--minor-os-version,${windows_version_minor}"
    "-Wl,--major-subsystem-version,${windows_version_major},--minor-subsystem-version,${windows_version_minor}")
list(JOIN windows_version_flags " " windows_version_flags)
# One self-contained executable: the C++ runtime and zlib go inside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${windows_version_flags}")
# A 32-bit program that says it handles addresses above 2 GiB gets 4 GiB of address space under
# 64-bit Windows: room for a download buffer that may grow towards 2 GiB.
if(UPDATER_WINDOWS_ARCH STREQUAL "i686")
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
endif()
set(ZLIB_USE_STATIC_LIBS ON)

# Tests run the Windows programs under wine: 64-bit programs under wine's 64-bit loader by name,
# since Debian's "wine" picks its 32-bit loader whenever that is installed, runnable or not.
if(UPDATER_WINDOWS_ARCH STREQUAL "x86_64")
  find_program(WINE64_EXECUTABLE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  set(WINE_EXECUTABLE ${WINE64_EXECUTABLE})
else()
  find_program(WINE_EXECUTABLE NAMES wine)
endif()
if(WINE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
endif()
