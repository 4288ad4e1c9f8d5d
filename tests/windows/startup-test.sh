#!/usr/bin/env bash
# The Windows client's start-up, run under wine on this test's own display:
# a bare template and a damaged package each show their real message box
# (found on the display by its caption "启动失败"), write the reason to
# standard error and exit 1; a packed demo package brings up the launcher,
# titled as its skin, which Escape leaves open and the close link, answered
# OK, ends with status 0.
# The package must be found behind the image whether the executable keeps
# its COFF symbol table (as linked) or was stripped.
#
#   startup-test.sh LAUNCHER_EXE SOURCE_DIR STRIP
set -uo pipefail
exe="$1" source_dir="$2" strip="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/win-startup.XXXXXX")"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/winetest.sh"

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
  run_launcher "$work/$image-packed" "$demo_title"
  expect "$work/$image-packed" 0
done

finish "startup-test: bare, damaged and packed clients (the launcher up and closed), unstripped and stripped: all as expected"
