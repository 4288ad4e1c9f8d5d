#!/usr/bin/env bash
# Writes the seed corpora under fuzz/corpus/ from the demo skin and its demo
# release key. Re-run when a reader's input format changes; the seeds are kept
# in the repository, next to inputs that once failed (kept as regressions) and
# the inputs long runs added (named by their SHA-1, scripts/fuzz.sh --grow).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/fuzz/corpus"
mkdir -p "$out"/{package_fuzz,config_fuzz,version_fuzz,minisign_fuzz,text_fuzz,hostrequest_fuzz}
cfg="$root/demo/skin/config/cg.txt"

python3 - "$out/package_fuzz" "$cfg" <<'PY'
import io, struct, sys, zipfile
out, cfg = sys.argv[1], open(sys.argv[2], 'rb').read()
def package(stored, comment=b''):
    b = io.BytesIO()
    with zipfile.ZipFile(b, 'w', zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED) as z:
        for name, data in [('config/cg.txt', cfg), ('config/a.png', b'\x89PNG\r\n\x1a\n')]:
            z.writestr(zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0)), data, compress_type=z.compression)
        z.comment = comment
    return b.getvalue()
# The longest comment, beginning like an end record of its own.
longest_comment = b'PK\x05\x06' + bytes(18) + b'c' * (65535 - 22)
# 64-bit ELF: header only, then one PT_LOAD segment ending at 0x100.
elf = bytearray(64)
elf[0:4] = b'\x7fELF'; elf[4] = 2; elf[5] = 1; elf[6] = 1
struct.pack_into('<HHIQQQIHHHHHH', elf, 16, 2, 62, 1, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0)
elf_seg = bytearray(elf)
struct.pack_into('<Q', elf_seg, 32, 64)             # e_phoff
struct.pack_into('<HH', elf_seg, 54, 56, 1)         # e_phentsize, e_phnum
ph = struct.pack('<IIQQQQQQ', 1, 5, 0, 0, 0, 0x100, 0x100, 0x1000)
elf_seg = bytes(elf_seg) + ph
elf_seg += b'\0' * (0x100 - len(elf_seg))
# 32-bit PE: MZ header pointing at a PE header with one section ending at 0x200.
pe = bytearray(0x200)
pe[0:2] = b'MZ'; struct.pack_into('<I', pe, 0x3c, 0x40)
pe[0x40:0x44] = b'PE\0\0'
struct.pack_into('<HHIIIHH', pe, 0x44, 0x14c, 1, 0, 0, 0, 0xe0, 0x102)
sec = 0x40 + 24 + 0xe0
pe[sec:sec + 8] = b'.text\0\0\0'
struct.pack_into('<IIII', pe, sec + 8, 0x100, 0x1000, 0x100, 0x100)
for name, data in [('elf-stored', bytes(elf) + package(True)), ('elf-deflated', elf_seg + package(False)),
                   ('pe-stored', bytes(pe) + package(True)), ('zip-only', package(True)),
                   ('elf-longest-comment', bytes(elf) + package(True, longest_comment))]:
    open(f'{out}/{name}', 'wb').write(data)
PY

cp "$cfg" "$out/config_fuzz/demo"
sed 's/^linkCount=.*/linkCount=0/' "$cfg" >"$out/config_fuzz/no-links"
printf '[global]\nlinkCount=1\n[link1]\ntype=1\nrect=0,0,10,10\n' >"$out/config_fuzz/one-link"

for v in "1.00" "2.10" " -3..4" "99999999999.1" "1.5\r\n" "\xEF\xBB\xBF1.10\r\n" "version:1.00" "timestamp:1765800000 version:2.10 file:Launcher"; do
  printf '%b' "$v" >"$out/version_fuzz/$(printf '%s' "$v" | md5sum | cut -c1-8)"
done

key="$root/demo/release/demo.key"
pub="$(sed -n 2p "$root/demo/release/demo.pub")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
printf 'payload\n' >"$scratch/payload"
minisign -S -s "$key" -m "$scratch/payload" -x "$scratch/sig" -t "version:1.00" >/dev/null </dev/null
{ echo "$pub"; cat "$scratch/sig"; } >"$out/minisign_fuzz/valid-prehashed"
minisign -S -l -s "$key" -m "$scratch/payload" -x "$scratch/sig-legacy" -t "version:1.00" >/dev/null </dev/null
{ echo "$pub"; cat "$scratch/sig-legacy"; } >"$out/minisign_fuzz/valid-legacy"

head -c 400 "$cfg" >"$out/text_fuzz/gbk"
printf '\x40\xe4\xb8\xad\xe6\x96\x87 utf-8 \xf0\x9f\x98\x80' >"$out/text_fuzz/utf8"
printf '\x10\x81\x40\xfe\xfe\x80\xff\xa1' >"$out/text_fuzz/edges"
# The first byte picks the path: odd "/call", even "/has".
printf '\x00{"name":"JsCallClient"}' >"$out/hostrequest_fuzz/has"
printf '\x01{"name":"JsCallClient","args":[["s","6"],["i",42],["d","-0"],["b",true],["n",null],["u",null]]}' \
  >"$out/hostrequest_fuzz/call"
printf '\x01{"name":"JsCallClient","args":[["s","a\\u0000b\\ud800\\u4e2d"],["d",2.5],["o",null]]}' \
  >"$out/hostrequest_fuzz/escapes"
echo "seeds written to $out"
