# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model:
# std::thread and std::mutex come from winpthreads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MC_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MC_MINGW_TRIPLET}-windres)
set(CMAKE_AR /usr/bin/${MC_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${MC_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP /usr/bin/${MC_MINGW_TRIPLET}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP /usr/bin/${MC_MINGW_TRIPLET}-strip CACHE FILEPATH "")

# Look for libraries and headers in the target's tree only, never in the
# build machine's /usr/include or /usr/lib.
set(CMAKE_FIND_ROOT_PATH /usr/${MC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static: the executable carries libgcc, libstdc++ and
# winpthreads and imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under wine on the build machine.
find_program(MC_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MC_WINE})
