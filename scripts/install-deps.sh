#!/usr/bin/env bash
# Installs every Debian package the build, the demo run and the tests need. Safe to re-run.
#   scripts/install-deps.sh             the Linux build
#   scripts/install-deps.sh --windows   also the Windows cross build and its tests under wine
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config lld clang libclang-rt-14-dev
  zlib1g-dev libminizip-dev libsimpleini-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libsoup-3.0-dev libsodium-dev minisign
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xcompmgr xdotool x11-utils imagemagick trayer openbox nginx libxtst-dev libx11-dev libxdamage-dev
  python3 curl openssl fonts-wqy-microhei dbus-x11 dbus-daemon
)
# The cross toolchain (posix threads), zlib for it, wine to run what it
# builds, what fetching and building Debian's sources takes (dpkg-source,
# autotools for libsodium), and Authenticode signing with a throwaway
# certificate for the signing tests (osslsigncode, openssl).
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64
  dpkg-dev autoconf automake libtool osslsigncode openssl
)
if [ "${1:-}" = "--windows" ]; then
  PACKAGES+=("${WINDOWS_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
