# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads: std::thread and
# std::mutex need them). The runtime is linked statically, so the .exe imports system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAVORIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAVORIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVORIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVORIN_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KAVORIN_MINGW_TRIPLE}-gcc-ar-posix)
set(CMAKE_RANLIB ${KAVORIN_MINGW_TRIPLE}-gcc-ranlib-posix)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The symbols of a static C++ runtime are more than half of a release .exe (3.2 MB to 1.4 MB for
# the seam's tests), and the zip and the installer carry them to every user.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Headers and libraries come from the mingw-w64 sysroot only; programs (assetc, wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KAVORIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests built here run under wine, each in a prefix of its own (scripts/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
