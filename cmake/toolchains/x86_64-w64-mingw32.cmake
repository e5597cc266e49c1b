# Cross build for Windows x64 with Debian's MinGW-w64 (GCC, posix threads: the win32-thread
# variant has no std::thread). Use: cmake -DCMAKE_TOOLCHAIN_FILE=<this file> (scripts/build-windows).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VORLA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORLA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORLA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VORLA_MINGW_PREFIX}-windres)
set(CMAKE_AR ${VORLA_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VORLA_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and the prebuilt codec folder; CMake package configs may also come from the build machine,
# where Debian keeps JUCE's (its modules are sources, compiled with this toolchain).
set(CMAKE_FIND_ROOT_PATH /usr/${VORLA_MINGW_PREFIX})
# The static prefix scripts/windows-deps builds (FLAC, Ogg/Vorbis, libpng, libjpeg, GoogleTest).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORLA_WINDOWS_DEPS)
if(VORLA_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VORLA_WINDOWS_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${VORLA_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Test programs run under Wine (ctest, gtest discovery).
find_program(VORLA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VORLA_WINE64 NAMES wine64)
if(VORLA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORLA_WINE64})
endif()

# No MinGW DLL beside the plug-in or the programs: libgcc, libstdc++ and winpthread are linked in.
# Flags on a static library never reach the VST3 module's link, so they belong here. -static
# also makes the linker prefer libwinpthread.a and libz.a over their import libraries.
set(vorla_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${vorla_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${vorla_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${vorla_static_runtime}")
