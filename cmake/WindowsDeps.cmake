# The Windows build's libraries, all static, all from Debian: zlib from
# libz-mingw-w64-dev, minizip compiled here from Debian's zlib source, and
# libsodium built from Debian's source (scripts/windows-deps.sh fetches both
# into MC_WINDOWS_DEPS). SimpleIni is a header and is used as installed.
set(MC_WINDOWS_DEPS "$ENV{HOME}/.cache/microclient-windows" CACHE PATH
    "folder scripts/windows-deps.sh filled (zlib-src, libsodium)")
if(NOT EXISTS "${MC_WINDOWS_DEPS}/zlib-src/contrib/minizip/unzip.c" OR
   NOT EXISTS "${MC_WINDOWS_DEPS}/libsodium/lib/libsodium.a")
  message(FATAL_ERROR "${MC_WINDOWS_DEPS} lacks zlib's source or libsodium: run scripts/windows-deps.sh "
                      "(scripts/build-windows.sh does)")
endif()

# The archive by its file name: a plain "z" would pick the import library
# of zlib1.dll.
find_library(MC_ZLIB_ARCHIVE NAMES libz.a REQUIRED)
find_path(MC_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(mc_zlib STATIC IMPORTED GLOBAL)
set_target_properties(mc_zlib PROPERTIES IMPORTED_LOCATION ${MC_ZLIB_ARCHIVE}
                      INTERFACE_INCLUDE_DIRECTORIES ${MC_ZLIB_INCLUDE})

# minizip's reader and writer, included as <minizip/...> like the Linux
# package installs them.
set(mc_minizip_dir ${MC_WINDOWS_DEPS}/zlib-src/contrib/minizip)
add_library(mc_minizip STATIC ${mc_minizip_dir}/ioapi.c ${mc_minizip_dir}/unzip.c ${mc_minizip_dir}/zip.c)
target_include_directories(mc_minizip SYSTEM PUBLIC ${MC_WINDOWS_DEPS}/zlib-src/contrib)
target_link_libraries(mc_minizip PUBLIC mc_zlib)
# Not our code: its warnings are its maintainers'. Its files share static
# helper names, so each compiles alone.
target_compile_options(mc_minizip PRIVATE -w)
set_target_properties(mc_minizip PROPERTIES UNITY_BUILD OFF)

add_library(mc_sodium STATIC IMPORTED GLOBAL)
set_target_properties(mc_sodium PROPERTIES IMPORTED_LOCATION ${MC_WINDOWS_DEPS}/libsodium/lib/libsodium.a
                      INTERFACE_INCLUDE_DIRECTORIES ${MC_WINDOWS_DEPS}/libsodium/include
                      INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
# Its random source is the system's RtlGenRandom.
target_link_libraries(mc_sodium INTERFACE advapi32)

# SimpleIni is one header of the build machine's package; only it is taken,
# not the machine's include folder.
set(mc_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${mc_host_headers})
file(CREATE_LINK /usr/include/SimpleIni.h ${mc_host_headers}/SimpleIni.h SYMBOLIC)
add_library(mc_simpleini INTERFACE)
target_include_directories(mc_simpleini SYSTEM INTERFACE ${mc_host_headers})

# The names the folders link on Linux, for the same libraries.
add_library(PkgConfig::ZLIB ALIAS mc_zlib)
add_library(PkgConfig::MINIZIP ALIAS mc_minizip)
add_library(PkgConfig::SODIUM ALIAS mc_sodium)
