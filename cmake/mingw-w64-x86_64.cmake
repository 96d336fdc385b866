# SPDX-License-Identifier: MIT
# Cross-builds the Windows program (x86-64) on Linux with Debian's mingw-w64
# compilers, posix threads variant, against a Qt built for Windows:
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=/var/cache/zentiro/qt5-win64
#
# A cross-built Qt holds its tools (moc, uic, rcc) as Linux programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENTIRO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENTIRO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENTIRO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENTIRO_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the Qt prefix and the mingw-w64
# sysroot only, never from the build machine's own Qt.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZENTIRO_MINGW_TRIPLET})
if(CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
