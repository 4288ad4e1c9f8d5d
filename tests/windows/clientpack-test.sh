#!/usr/bin/env bash
# The Linux clientpack with the Windows client: it packs a skin onto
# Launcher.exe, lints, versions and releases the packed exe, and the packed
# exe run under wine shows that skin's launcher (titled as the skin). Authenticode: a packed
# exe signed with a throwaway certificate still lints clean, verifies, runs
# and reads its package; a package appended after signing is found by lint
# (and osslsigncode agrees that the signature broke); packing onto a signed
# template writes an unsigned copy, saying so.
#
#   clientpack-test.sh CLIENTPACK LAUNCHER_EXE SOURCE_DIR
set -uo pipefail
clientpack="$1" exe="$2" source_dir="$3"
[ -x "$clientpack" ] || { echo "no Linux clientpack at $clientpack: scripts/test-windows.sh builds it" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/win-clientpack.XXXXXX")"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/winetest.sh"

# The demo skin under another title, so the run shows this skin was read.
title="运营 测试 $$"
cp -r "$source_dir/demo/skin" "$work/skin"
python3 - "$work/skin/config/cg.txt" "$title" <<'PY'
import sys
path, title = sys.argv[1], sys.argv[2]
text = open(path, "rb").read().decode("gbk")
lines = text.split("\r\n")
lines[[i for i, l in enumerate(lines) if l.startswith("title=")][0]] = "title=" + title
open(path, "wb").write("\r\n".join(lines).encode("gbk"))
PY

mkdir -p "$work/game"
"$clientpack" pack "$work/skin" --client "$exe" -o "$work/game/Ops.exe" >"$work/pack.out" 2>&1 ||
  fail "pack onto Launcher.exe: $(cat "$work/pack.out")"
cmp -s -n "$(stat -c %s "$exe")" "$exe" "$work/game/Ops.exe" || fail "the packed exe does not begin with the template"
lint="$("$clientpack" lint "$work/game/Ops.exe" 2>&1)" || fail "lint of the packed exe: $lint"
[ "$lint" = "$work/game/Ops.exe: no problems found" ] || fail "lint of the packed exe said: $lint"
[ "$("$clientpack" version "$work/game/Ops.exe")" = 1.00 ] || fail "version of the packed exe"
run_launcher "$work/game" "$title" Ops.exe
expect "$work/game" 0

# Released as for Linux: the signed version is the package's.
"$clientpack" release "$work/game/Ops.exe" --key "$source_dir/demo/release/demo.key" -o "$work/site" \
  >"$work/release.out" 2>&1 || fail "release: $(cat "$work/release.out")"
cmp -s "$work/game/Ops.exe" "$work/site/Launcher" || fail "release did not copy the packed exe"
[ "$(cat "$work/site/version.txt" 2>/dev/null)" = 1.00 ] || fail "version.txt: $(cat "$work/site/version.txt")"
minisign -V -q -p "$source_dir/demo/release/demo.pub" -m "$work/site/Launcher" >/dev/null ||
  fail "the release's signature does not verify"
grep -qx "trusted comment: version:1.00" "$work/site/Launcher.minisig" ||
  fail "the signed version is not the package's: $(cat "$work/site/Launcher.minisig")"

# A throwaway code-signing certificate.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/sign.key" -out "$work/sign.pem" -days 2 \
  -subj "/CN=microclient test signer" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1 ||
  fail "openssl could not make a certificate"
sign() {  # in, out
  osslsigncode sign -certs "$work/sign.pem" -key "$work/sign.key" -n "Ops" -in "$1" -out "$2" >/dev/null 2>&1 ||
    fail "osslsigncode could not sign $1"
}
verify() { osslsigncode verify -CAfile "$work/sign.pem" -in "$1" >/dev/null 2>&1; }

# Signed after packing: still clean, verified, and it runs on its package.
mkdir -p "$work/signed"
sign "$work/game/Ops.exe" "$work/signed/Ops.exe"
verify "$work/signed/Ops.exe" || fail "the exe signed after packing does not verify"
lint="$("$clientpack" lint "$work/signed/Ops.exe" 2>&1)" || fail "lint of the signed exe: $lint"
[ "$lint" = "$work/signed/Ops.exe: no problems found" ] || fail "lint of the signed exe said: $lint"
run_launcher "$work/signed" "$title" Ops.exe
expect "$work/signed" 0

# Signed first, package appended after: the signature broke, and lint says so.
sign "$exe" "$work/signed-template.exe"
zip_skin "$work/skin" "$work/skin.zip"
cat "$work/signed-template.exe" "$work/skin.zip" >"$work/appended.exe"
verify "$work/appended.exe" && fail "osslsigncode accepts a package appended after signing: the case proves nothing"
lint="$("$clientpack" lint "$work/appended.exe" 2>&1)" && fail "lint passed a package appended after signing"
grep -q "^error: appended.exe: [0-9]* bytes follow its Authenticode signature" <<<"$lint" ||
  fail "lint of the exe appended after signing said: $lint"

# Packing onto the signed template: an unsigned copy, and a note that says so.
mkdir -p "$work/from-signed"
out="$("$clientpack" pack "$work/skin" --client "$work/signed-template.exe" -o "$work/from-signed/Ops.exe" 2>&1)" ||
  fail "pack onto a signed template: $out"
grep -q "^note: .* is signed; its signature cannot cover the package" <<<"$out" || fail "no note on the signature: $out"
verified="$(osslsigncode verify -in "$work/from-signed/Ops.exe" 2>&1)"
grep -q "No signature found" <<<"$verified" || fail "the copy still names a signature: $verified"
lint="$("$clientpack" lint "$work/from-signed/Ops.exe" 2>&1)" || fail "lint of the copy: $lint"
run_launcher "$work/from-signed" "$title" Ops.exe
expect "$work/from-signed" 0
sign "$work/from-signed/Ops.exe" "$work/from-signed/Ops-signed.exe"
verify "$work/from-signed/Ops-signed.exe" || fail "the copy, signed after packing, does not verify"

finish "clientpack-test: packed, linted, released and signed a Windows client that reads its package"
