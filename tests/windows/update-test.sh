#!/usr/bin/env bash
# The self-update's hand-over under wine, end to end: a client packed as
# version 1.00, in a folder whose name holds a space, &, %, ^, ! and Chinese,
# checks a python http.server on 127.0.0.1 that offers 1.01. The batch script
# must replace the running exe and start the new one, which removes the
# back-up and the script. A release signed by another key changes nothing.
# A genuinely signed 1.01 that crashes at start is taken back as soon as it
# has ended (well before its start bound), 1.01 is recorded as refused, and
# the old client started again refuses it rather than looping.
#   update-test.sh CLIENT.exe CRASHING.exe
set -euo pipefail
client="$1" crashing="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/win-update.XXXXXX")"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The client (or $3) with a package whose config/cg.txt names VERSION.
packed() {
  python3 - "${3:-$client}" "$1" "$2" <<'PY'
import io, sys, zipfile
client, version, out = sys.argv[1:]
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr("config/cg.txt", "[global]\r\nversion=%s\r\n" % version)
open(out, "wb").write(open(client, "rb").read() + buffer.getvalue())
PY
}

www="$work/www"
mkdir -p "$www"
packed 1.00 "$work/old.exe"
packed 1.01 "$www/Launcher.exe"
printf '1.01\n' > "$www/version.txt"
minisign -G -W -f -p "$work/good.pub" -s "$work/good.key" >/dev/null
minisign -G -W -f -p "$work/other.pub" -s "$work/other.key" >/dev/null
minisign -S -s "$work/good.key" -m "$www/Launcher.exe" -x "$work/good.minisig" -t "version:1.01" >/dev/null
minisign -S -s "$work/other.key" -m "$www/Launcher.exe" -x "$work/other.minisig" -t "version:1.01" >/dev/null
key="$(tail -n 1 "$work/good.pub")"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
python3 -m http.server --bind 127.0.0.1 --directory "$www" "$port" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port))" 2>/dev/null && break
  sleep 0.1
done

export MC_TEST_SERVER=127.0.0.1 MC_TEST_PORT="$port" MC_TEST_KEY="$key"

# Runs the client in FOLDER once; it ends itself (or in the hand-over).
run() { (cd "$1" && wine ./Launcher.exe >/dev/null 2>&1) || true; }

# Waits until FOLDER's log has LINE (or 60 s).
wait_for() {
  local folder="$1" line="$2"
  for _ in $(seq 600); do
    grep -qx "$line" "$folder/client.log" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no \"$line\" in $folder/client.log: $(cat "$folder/client.log" 2>/dev/null)"
}

# A genuine release: replaced, restarted, nothing left over.
folder="$work/更新 & 100%PATH% ^x! 游戏"
mkdir -p "$folder"
cp "$work/old.exe" "$folder/Launcher.exe"
cp "$work/good.minisig" "$www/Launcher.exe.minisig"
run "$folder"
wait_for "$folder" "started 1.01"
wait_for "$folder" "outcome 0"  # the new version finds nothing newer
# The script ends a second after the new version removed the back-up.
for _ in $(seq 50); do [ -e "$folder/Launcher_update.bat" ] || break; sleep 0.1; done
cmp -s "$www/Launcher.exe" "$folder/Launcher.exe" || fail "the exe was not replaced"
left="$(ls -A "$folder" | grep -v -x -e Launcher.exe -e client.log || true)"
[ -z "$left" ] || fail "left over: $left"
[ "$(grep -c '^started' "$folder/client.log")" = 2 ] || fail "log: $(cat "$folder/client.log")"

# Signed by another key: refused, the exe and the folder unchanged.
folder="$work/错误 & 100% ^签名"
mkdir -p "$folder"
cp "$work/old.exe" "$folder/Launcher.exe"
cp "$work/other.minisig" "$www/Launcher.exe.minisig"
run "$folder"
wait_for "$folder" "outcome 10011"
cmp -s "$work/old.exe" "$folder/Launcher.exe" || fail "a wrongly signed exe changed the client"
[ "$(grep -c '^started' "$folder/client.log")" = 1 ] || fail "restarted: $(cat "$folder/client.log")"
left="$(ls -A "$folder" | grep -v -x -e Launcher.exe -e client.log || true)"
[ -z "$left" ] || fail "left over: $left"

# Signed, newer, and ending at once: taken back when it ends, long before
# the start bound (120 s here) would have done it.
packed 1.01 "$www/Launcher.exe" "$crashing"
minisign -S -s "$work/good.key" -m "$www/Launcher.exe" -x "$www/Launcher.exe.minisig" -t "version:1.01" >/dev/null
folder="$work/崩溃 & 100% ^回退!"
mkdir -p "$folder"
cp "$work/old.exe" "$folder/Launcher.exe"
MC_TEST_START_SECONDS=120 run "$folder"
wait_for "$folder" "outcome 10011"  # the old client back, refusing 1.01
cmp -s "$work/old.exe" "$folder/Launcher.exe" || fail "the old client was not put back"
[ "$(tr -d '\r ' <"$folder/Launcher_refused_update.txt" 2>/dev/null)" = 1.01 ] ||
  fail "refused version: \"$(cat "$folder/Launcher_refused_update.txt" 2>/dev/null)\""
# No loop: it stays refused, the client runs once more and is left alone.
sleep 3
[ "$(grep -c '^started' "$folder/client.log")" = 2 ] || fail "log: $(cat "$folder/client.log")"
for _ in $(seq 50); do [ -e "$folder/Launcher_update.bat" ] || break; sleep 0.1; done
left="$(ls -A "$folder" | grep -v -x -e Launcher.exe -e client.log -e Launcher_refused_update.txt || true)"
[ -z "$left" ] || fail "left over: $left"
echo "hand-over replaced and restarted the client; a foreign signature changed nothing; a crashing build was taken back"
