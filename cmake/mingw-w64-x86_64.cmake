# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, whose libstdc++ has
# std::thread and std::mutex): apt-get install g++-mingw-w64-x86-64-posix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORLANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORLANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORLANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORLANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORLANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Header-only libraries are the same for every system: stb's image writer (Debian's libstb-dev) comes from the
# build machine's own headers, so the Windows game writes PNG screenshots as the Linux one does. Only its own
# folder is added, never the build machine's /usr/include.
if(EXISTS /usr/include/stb/stb_image_write.h)
  set(STB_INCLUDE_DIR /usr/include/stb CACHE PATH "The folder of stb_image_write.h")
endif()

# Wine runs the cross-built programs when CMake or a test wants to run one.
find_program(VORLANE_WINE wine)
if(VORLANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORLANE_WINE})
endif()

# pkg-config must not offer this machine's own Linux libraries to the Windows build.
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The same bytes from any folder (SDL is built with this file too): the source and build folders' paths are
# mapped away in every object, and the PE headers carry SOURCE_DATE_EPOCH as their link time (none without it).
foreach(lang C CXX)
  set(CMAKE_${lang}_FLAGS_INIT
    "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/source -ffile-prefix-map=${CMAKE_BINARY_DIR}=/build")
endforeach()
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
endforeach()
