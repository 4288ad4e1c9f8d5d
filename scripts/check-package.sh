#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as an operator
# would meet it: its contents, then clientpack and the client template taken
# from the package (extracted into a scratch folder, not installed) lint the
# demo skin, pack it, and the packed client starts and shows its launcher.
# Needs an X display for the last step. With --windows the package must
# also ship the Windows client template (a build configured with
# MC_WINDOWS_CLIENT), and clientpack packs the demo onto it.
#
#   check-package.sh [--windows] BUILD_DIR
set -euo pipefail
windows=""
if [ "${1:-}" = "--windows" ]; then windows=yes; shift; fi
build="$(cd "${1:?usage: check-package.sh [--windows] BUILD_DIR}" && pwd)"
scratch="$(mktemp -d)"
client_pid=""
cleanup() {
  if [ -n "$client_pid" ]; then kill "$client_pid" 2>/dev/null || true; wait "$client_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$scratch/out" >/dev/null)
deb="$(ls "$scratch"/out/microclient_*.deb)"

contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
for f in ./usr/bin/clientpack ./usr/lib/microclient/Launcher ./usr/share/man/man1/clientpack.1 \
         ./usr/share/man/man1/microclient.1 ./usr/share/doc/microclient/README.md \
         ./usr/share/microclient/demo/skin/config/cg.txt ./usr/share/microclient/demo/skin/config/style.png; do
  grep -qxF "$f" <<<"$contents" || { echo "check-package: $deb lacks $f" >&2; exit 1; }
done
if [ -n "$windows" ]; then
  grep -qxF ./usr/lib/microclient/Launcher.exe <<<"$contents" ||
    { echo "check-package: $deb lacks the Windows client ./usr/lib/microclient/Launcher.exe" >&2; exit 1; }
fi
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libsoup-3.0-0 libsodium23 libminizip1; do
  grep -q "$lib" <<<"$depends" || { echo "check-package: Depends lacks $lib: $depends" >&2; exit 1; }
done
# One HTTP stack: the engine's.
if grep -q libcurl <<<"$depends"; then echo "check-package: Depends names libcurl: $depends" >&2; exit 1; fi
grep -qF "fonts-noto-cjk | fonts-wqy-microhei" <<<"$depends" ||
  { echo "check-package: Depends lacks a Chinese font: $depends" >&2; exit 1; }

root="$scratch/root"
dpkg -x "$deb" "$root"
# The engine and libsoup load on first use: the client must not name them.
if [ "$(uname -m)" = x86_64 ] &&
   readelf -d "$root/usr/lib/microclient/Launcher" | grep -E 'NEEDED.*(libwebkit|libjavascriptcore|libsoup|libcurl)'; then
  echo "check-package: the client names the engine or libsoup at exec" >&2
  exit 1
fi
clientpack="$root/usr/bin/clientpack"
"$clientpack" --version | grep -q '^clientpack ' || { echo "check-package: clientpack --version" >&2; exit 1; }
# Operators run the tool on build servers without a desktop.
if readelf -d "$clientpack" | grep -E 'NEEDED.*(libgtk|libgdk-3|libwebkit|libX11)'; then
  echo "check-package: clientpack links windowing libraries" >&2
  exit 1
fi
"$clientpack" lint "$root/usr/share/microclient/demo/skin" >"$scratch/lint.out" ||
  { cat "$scratch/lint.out" >&2; echo "check-package: the demo skin does not lint clean" >&2; exit 1; }
mkdir -p "$scratch/game" "$scratch/home/Desktop"
# No --client: the template comes from the package's library folder.
"$clientpack" pack "$root/usr/share/microclient/demo/skin" -o "$scratch/game/DemoGame" >/dev/null
if [ -n "$windows" ]; then
  # --windows: the template from the package's library folder, Launcher.exe.
  "$clientpack" pack "$root/usr/share/microclient/demo/skin" --windows -o "$scratch/game/DemoGame.exe" \
    >"$scratch/pack-windows.out" ||
    { cat "$scratch/pack-windows.out" >&2; echo "check-package: pack --windows failed" >&2; exit 1; }
  template="$root/usr/lib/microclient/Launcher.exe"
  [ "$(head -c 2 "$scratch/game/DemoGame.exe")" = MZ ] &&
    cmp -s -n "$(stat -c %s "$template")" "$template" "$scratch/game/DemoGame.exe" ||
    { echo "check-package: pack --windows did not pack onto the package's Launcher.exe" >&2; exit 1; }
  "$clientpack" lint "$scratch/game/DemoGame.exe" >"$scratch/lint-windows.out" ||
    { cat "$scratch/lint-windows.out" >&2; echo "check-package: the packed Windows client does not lint" >&2; exit 1; }
fi

# The packed client starts and maps its launcher window.
(cd "$scratch/game" && HOME="$scratch/home" XDG_DESKTOP_DIR="$scratch/home/Desktop" \
  XDG_DATA_HOME="$scratch/home/data" XDG_CACHE_HOME="$scratch/home/cache" XDG_CONFIG_HOME="$scratch/home/config" \
  exec ./DemoGame >"$scratch/client.out" 2>&1) &
client_pid=$!
shown=""
for _ in $(seq 1 100); do
  if ! kill -0 "$client_pid" 2>/dev/null; then break; fi
  for wid in $(xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null); do
    # The launcher carries the demo skin's title.
    if [ "$(xdotool getwindowname "$wid")" = "梦幻演示 微端" ]; then shown=yes; fi
  done
  [ -n "$shown" ] && break
  sleep 0.1
done
if [ -z "$shown" ]; then
  cat "$scratch/client.out" >&2
  echo "check-package: the packed client showed no window titled as the demo skin says" >&2
  exit 1
fi
echo "check-package: $(basename "$deb") checked: contents, Depends, clientpack, lint, pack, client start"
