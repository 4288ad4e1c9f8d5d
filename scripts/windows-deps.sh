#!/usr/bin/env bash
# Fetches and builds what the Windows cross build needs beyond the mingw-w64
# packages, from Debian's source packages, into a cache that outlives build
# folders:
#   zlib's source (minizip is compiled from its contrib/minizip by CMake)
#   libsodium, configured for x86_64-w64-mingw32 and built as a static archive
# The sources come through apt-get source with a private, deb-src-only
# setup derived from the machine's own apt sources; the machine's apt
# configuration and state are left alone.
#
#   scripts/windows-deps.sh            prints the cache folder when done
# MC_WINDOWS_DEPS overrides the cache folder.
set -euo pipefail
cache="${MC_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/microclient-windows}"
mkdir -p "$cache"
log="$cache/deps.log"

apt_dir="$cache/apt"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/none.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "APT::Get::Only-Source=true"
  -o "APT::Sandbox::User=root"
)

# The machine's binary sources, as deb-src. One-line entries and deb822
# stanzas alike; the result is rewritten at every fetch.
write_source_list() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/none.list"
  local out="$apt_dir/sources.list.d/machine.list"
  : >"$out"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$out"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # Stanzas are separated by blank lines; only enabled binary ones are kept.
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
           keep = 0; enabled = 1
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^Types:.*[[:space:]]deb([[:space:]]|$)/) keep = 1
             if ($i ~ /^Enabled:[[:space:]]*no/) enabled = 0
           }
           if (!keep || !enabled) next
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^Types:/) print "Types: deb-src"
             else if ($i !~ /^#/) print $i
           }
           print ""
         }' "$f" >>"$apt_dir/sources.list.d/machine-$(basename "$f")"
  done
}

# Unpacks Debian source package $1 into $cache/src/ once; prints its folder.
fetch_source() {
  local package="$1" dir
  dir="$(find "$cache/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" 2>/dev/null | head -n1)"
  if [ -n "$dir" ] && [ -f "$dir/.fetched" ]; then
    echo "$dir"
    return
  fi
  if [ ! -f "$apt_dir/.updated" ]; then
    write_source_list
    apt-get "${apt_opts[@]}" -q update >>"$log" 2>&1 || true
    touch "$apt_dir/.updated"
  fi
  rm -rf "$cache/src/$package-"* "$cache/src/fetch-$package"
  mkdir -p "$cache/src/fetch-$package"
  # Newest first; a mirror may lack one version's files (a security
  # update's sources), so older ones of the same release are tried too.
  local version fetched=0
  for version in $(apt-cache "${apt_opts[@]}" showsrc "$package" 2>>"$log" | sed -n 's/^Version: //p' | sort -ru -V); do
    if (cd "$cache/src/fetch-$package" && apt-get "${apt_opts[@]}" -q source "$package=$version") >>"$log" 2>&1; then
      fetched=1
      break
    fi
    rm -rf "${cache:?}/src/fetch-$package"/*
  done
  if [ "$fetched" = 0 ]; then
    echo "windows-deps: apt-get source $package failed (see $log)" >&2
    exit 1
  fi
  dir="$(find "$cache/src/fetch-$package" -mindepth 1 -maxdepth 1 -type d | head -n1)"
  [ -n "$dir" ] || { echo "windows-deps: no source folder for $package (see $log)" >&2; exit 1; }
  mv "$dir" "$cache/src/"
  rm -rf "$cache/src/fetch-$package"
  dir="$cache/src/$(basename "$dir")"
  touch "$dir/.fetched"
  echo "$dir"
}

zlib_src="$(fetch_source zlib)"
[ -f "$zlib_src/contrib/minizip/unzip.c" ] || { echo "windows-deps: $zlib_src has no minizip" >&2; exit 1; }
ln -sfn "$zlib_src" "$cache/zlib-src"

# libsodium: its minimal build (Ed25519, BLAKE2b, base64 and the rest the
# verifier needs) as a static archive, built once per source version.
sodium_src="$(fetch_source libsodium)"
sodium_prefix="$cache/libsodium-$(basename "$sodium_src" | sed 's/^libsodium-//')"
if [ ! -f "$sodium_prefix/lib/libsodium.a" ]; then
  build="$cache/src/build-libsodium"
  rm -rf "$build"
  mkdir -p "$build"
  echo "windows-deps: building libsodium for Windows (about 2 minutes)" >&2
  # Debian's source has no generated configure script.
  (cd "$sodium_src" && { [ -x configure ] || autoreconf -fi; }) >>"$log" 2>&1 ||
    { echo "windows-deps: autoreconf of libsodium failed (see $log)" >&2; exit 1; }
  (cd "$build" &&
     "$sodium_src/configure" --host=x86_64-w64-mingw32 --prefix="$sodium_prefix" \
       --disable-shared --enable-static --enable-minimal --disable-ssp \
       CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2" &&
     make -j2 &&
     make install) >>"$log" 2>&1 || { echo "windows-deps: libsodium build failed (see $log)" >&2; exit 1; }
  rm -rf "$build"
fi
ln -sfn "$sodium_prefix" "$cache/libsodium"
echo "$cache"
