#!/usr/bin/env bash
# The Windows client's start-up, run under wine on this test's own display:
# a bare template and a damaged package each show their real message box
# (found on the display by its caption "启动失败"), write the reason to
# standard error and exit 1; a packed demo package loads its configuration.
# The package must be found behind the image whether the executable keeps
# its COFF symbol table (as linked) or was stripped.
#
#   startup-test.sh LAUNCHER_EXE SOURCE_DIR STRIP
set -uo pipefail
exe="$1" source_dir="$2" strip="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/win-startup.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs $1 (a folder holding Launcher.exe) under wine, waits for a window
# titled $2, answers it with Return, and leaves the exit status and standard
# error in $1/status and $1/stderr.
run_with_box() {
  local dir="$1" title="$2" pid window=""
  (cd "$dir" && wine Launcher.exe 2>"$dir/stderr"; echo $? >"$dir/status") &
  pid=$!
  for _ in $(seq 1 150); do
    window="$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1)"
    [ -n "$window" ] && break
    [ -f "$dir/status" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    fail "$(basename "$dir"): no window titled $title appeared"
  else
    xdotool windowfocus --sync "$window" key Return
  fi
  for _ in $(seq 1 100); do
    [ -f "$dir/status" ] && break
    sleep 0.1
  done
  if [ ! -f "$dir/status" ]; then
    fail "$(basename "$dir"): still running after its box was answered"
    kill "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}

expect() {  # folder, exit status, standard error line
  local dir="$1" status="$2" line="$3"
  [ "$(cat "$dir/status" 2>/dev/null)" = "$status" ] ||
    fail "$(basename "$dir"): exit status $(cat "$dir/status" 2>/dev/null), expected $status"
  # The C library writes text-mode line ends (CR LF).
  tr -d '\r' <"$dir/stderr" | grep -qxF "$line" ||
    fail "$(basename "$dir"): standard error lacks \"$line\": $(cat "$dir/stderr")"
}

# The demo skin's config/ folder zipped and appended unchanged.
zip_demo() {
  python3 - "$source_dir/demo/skin" "$1" <<'PY'
import os, sys, zipfile
root, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, _, files in os.walk(os.path.join(root, "config")):
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, root))
PY
}
zip_demo "$work/demo.zip"
cp "$exe" "$work/unstripped.exe"
"$strip" -o "$work/stripped.exe" "$exe"
[ "$(stat -c %s "$work/stripped.exe")" -lt "$(stat -c %s "$work/unstripped.exe")" ] ||
  fail "strip removed nothing: the unstripped case would prove nothing"

for image in unstripped stripped; do
  mkdir -p "$work/$image-bare" "$work/$image-damaged" "$work/$image-packed"
  cp "$work/$image.exe" "$work/$image-bare/Launcher.exe"
  cat "$work/$image.exe" - <<<"PK this is no zip archive" >"$work/$image-damaged/Launcher.exe"
  cat "$work/$image.exe" "$work/demo.zip" >"$work/$image-packed/Launcher.exe"

  run_with_box "$work/$image-bare" "启动失败"
  expect "$work/$image-bare" 1 "启动失败: 没有附加配置文件,请打包配置文件"
  run_with_box "$work/$image-damaged" "启动失败"
  expect "$work/$image-damaged" 1 "启动失败: OpenZip失败"
  run_with_box "$work/$image-packed" "Launcher"
  expect "$work/$image-packed" 2 \
    "Launcher: configuration loaded; the launcher and game windows are not built for Windows yet"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "startup-test: bare, damaged and packed clients, unstripped and stripped: all as expected"
