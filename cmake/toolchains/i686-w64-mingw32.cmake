# Cross build for 32-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-i686-posix). The
# posix thread model's compiler, since the win32 one has no std::thread; linked statically
# (cmake/LinkAsShipped.cmake), its runtime still needs no DLL beside the .exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(BISTABIL_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${BISTABIL_MINGW_PREFIX}-g++-posix)
find_program(CMAKE_RC_COMPILER NAMES ${BISTABIL_MINGW_PREFIX}-windres)
if(NOT CMAKE_CXX_COMPILER)
    message(FATAL_ERROR
            "No ${BISTABIL_MINGW_PREFIX}-g++-posix: tools/install-deps --tests installs it")
endif()

# Debian's mingw-w64 libraries, and the libpng that tools/install-deps --tests builds for them
# from Debian's source package.
set(CMAKE_FIND_ROOT_PATH /usr/${BISTABIL_MINGW_PREFIX} /usr/local/${BISTABIL_MINGW_PREFIX})
# zlib comes as a DLL too; the programs link everything statically.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
