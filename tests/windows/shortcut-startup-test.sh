#!/usr/bin/env bash
# The packed Windows client under wine gives itself a .lnk on the prefix's
# (private) Desktop: named after its base name, pointing at its own path in
# a folder whose name needs care, showing the package's logo as an icon in
# the client's data folder; a second start writes no other, and a start from
# the Desktop folder writes none.
#
#   shortcut-startup-test.sh LAUNCHER_EXE LIST_SHORTCUTS_EXE SOURCE_DIR
set -uo pipefail
exe="$1" lister="$2" source_dir="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/win-shortcut.XXXXXX")"
source "$(dirname "$0")/winetest.sh"
desktop="$(prefix_desktop)" || exit 1
# A base name no other test uses: the prefix, and its Desktop, are shared.
name="热血 传奇 $$"
data="$(dirname "$desktop")/AppData/Local/$name.exe"
cleanup() {
  rm -f "$desktop/$name".lnk "$desktop/$name"-*.lnk "$desktop/$name.exe"
  rm -rf "$work" "$data"
}
trap cleanup EXIT

# "<file name>\t<target>\t<icon>" lines of the Desktop's shortcuts to this test's clients.
shortcuts() {
  wine "$lister" "Z:$(tr / '\\' <<<"$desktop")" 2>/dev/null | tr -d '\r' | grep -F "$name" | sort
}
# The Windows path of a file under /.
windows_path() { echo "Z:$(tr / '\\' <<<"$1")"; }

zip_demo "$work/demo.zip"
game="$work/游戏 & 100% ^x!"
mkdir -p "$game"
cat "$exe" "$work/demo.zip" >"$game/$name.exe"
expected_start="$name.lnk	$(windows_path "$game/$name.exe")	"
icon_end="\\AppData\\Local\\$name.exe\\icon.ico"

run_launcher "$game" "$demo_title" "$name.exe"
expect "$game" 0
expected="$(shortcuts)"
case "$expected" in
  "$expected_start"?*"$icon_end") ;;
  *) fail "after the first start: \"$expected\", expected \"$expected_start...$icon_end\"" ;;
esac
# The icon file holds the logo behind its one-entry directory.
logo="$source_dir/demo/skin/config/logo.png"
[ -f "$data/icon.ico" ] || fail "no icon file in $data"
[ "$(head -c 6 "$data/icon.ico" | od -An -tx1 | tr -d ' \n')" = "000001000100" ] || fail "icon.ico has no icon header"
tail -c +23 "$data/icon.ico" | cmp -s - "$logo" || fail "icon.ico does not hold the logo after its directory"

run_launcher "$game" "$demo_title" "$name.exe"
[ "$(shortcuts)" = "$expected" ] || fail "after the second start: \"$(shortcuts)\", expected \"$expected\" alone"

# Started from the Desktop folder itself: no shortcut, not even to this copy.
cp "$game/$name.exe" "$desktop/$name.exe"
run_launcher "$desktop" "$demo_title" "$name.exe"
expect "$desktop" 0
rm -f "$desktop/status" "$desktop/stderr"
[ "$(shortcuts)" = "$expected" ] || fail "after a start from the Desktop: \"$(shortcuts)\", expected \"$expected\" alone"

finish "shortcut-startup-test: one .lnk to the client, kept on the second start, none from the Desktop"
