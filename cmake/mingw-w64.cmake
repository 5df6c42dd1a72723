# Cross builds for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64):
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# With Wine installed, the tests run under it. The programs built here run
# on Windows only, so the build steps that generate sources need the build
# machine's tarvex (TARVEX_EXECUTABLE).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARVEX_MINGW_TRIPLE x86_64-w64-mingw32)
# The compilers of the POSIX thread model: the other one's C++ library has no
# std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${TARVEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVEX_MINGW_TRIPLE}-windres)

# Appended to, so that a root given on the command line (an installed
# package for Windows) is searched too.
if(NOT /usr/${TARVEX_MINGW_TRIPLE} IN_LIST CMAKE_FIND_ROOT_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TARVEX_MINGW_TRIPLE})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs and DLLs that need no MinGW DLL beside them (the thread library's
# included).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Wine's own notes on standard error would be taken for the program's.
find_program(TARVEX_WINE wine)
if(TARVEX_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(wine_env WINEDEBUG=-all)
  if(DEFINED ENV{WINEPREFIX})
    list(APPEND wine_env "WINEPREFIX=$ENV{WINEPREFIX}")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR env ${wine_env} ${TARVEX_WINE})
endif()
