#!/usr/bin/env bash
# The WinHTTP loader under wine holds the Linux loader's bounds (size, stall,
# total time, redirects to http and https only) against a misbehaving server
# on 127.0.0.1. Every failure leaves no file. The bounds are shortened to
# seconds by the fetch program: stall 2 s under 1 KiB/s, total 6 s.
#
#   winhttp-bounds-test.sh FETCH_EXE
set -uo pipefail
fetch="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/win-winhttp.XXXXXX")"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Paths: /ok (1000 bytes), /big (announces 300 MiB, sends 8 MiB), /endless
# (no length, full speed, for ever), /trickle (1 byte a second), /slow
# (10 KB/s for ever: above the stall bound, ended by the total bound),
# /to-ok, /to-ftp, /to-file (302s). Requests are logged to requests.log.
cat >"$work/server.py" <<'PY'
import http.server, os, sys, time
log = open(sys.argv[1], "a", buffering=1)
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def head(self, status, length=None, location=None):
        self.send_response(status)
        if length is not None: self.send_header("Content-Length", str(length))
        if location: self.send_header("Location", location)
        self.send_header("Connection", "close")
        self.end_headers()
    def do_GET(self):
        log.write(self.path + "\n")
        port = self.server.server_address[1]
        try:
            if self.path == "/ok":
                self.head(200, 1000); self.wfile.write(b"#" * 1000)
            elif self.path == "/big":
                self.head(200, 300 << 20)
                for _ in range(8): self.wfile.write(b"x" * (1 << 20))
            elif self.path == "/endless":
                self.head(200)
                while True: self.wfile.write(b"x" * 65536)
            elif self.path == "/trickle":
                self.head(200, 500000)
                while True: self.wfile.write(b"x"); self.wfile.flush(); time.sleep(1)
            elif self.path == "/slow":
                self.head(200)
                while True: self.wfile.write(b"x" * 1000); self.wfile.flush(); time.sleep(0.1)
            elif self.path == "/to-ok":
                self.head(302, 0, "http://127.0.0.1:%d/ok" % port)
            elif self.path == "/to-ftp":
                self.head(302, 0, "ftp://127.0.0.1:%d/ok" % port)
            elif self.path == "/to-file":
                self.head(302, 0, "file:///etc/hostname")
            else:
                self.head(404, 0)
        except (BrokenPipeError, ConnectionResetError):
            pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$work/server.py" "$work/requests.log" >"$work/port" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"
[ -n "$port" ] || { echo "the server did not start: $(cat "$work/server.err")" >&2; exit 1; }

# case: path, size cap, expected fetch output
check() {
  local path="$1" cap="$2" expected="$3" out status
  out="$(timeout 60 wine "$fetch" "http://127.0.0.1:$port$path" "Z:$(tr / '\\' <<<"$work")\\download" "$cap" \
         2>"$work/fetch.err" | tr -d '\r')"
  status=$?
  [ "$status" != 124 ] || fail "$path: still downloading after 60 s"
  [ "$out" = "$expected" ] || fail "$path: \"$out\", expected \"$expected\" $(cat "$work/fetch.err")"
  rm -f "$work/download"
}

check /ok 1048576 "ok"
check /to-ok 1048576 "ok"
check /big 1048576 "failed, no file"            # announced beyond the cap
check /endless 1048576 "failed, no file"        # sent beyond the cap
check /trickle 0 "failed, no file"              # stalled
check /slow 0 "failed, no file"                 # moving, but past the total bound
check /to-ftp 1048576 "failed, no file"
check /to-file 1048576 "failed, no file"
# Refused, not fetched from the same server as if it were http.
[ "$(grep -c '^/ok$' "$work/requests.log")" = 2 ] ||
  fail "/ok was asked for other than by the two good cases: $(tr '\n' ' ' <"$work/requests.log")"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "winhttp-bounds-test: size, stall, total and redirect bounds held"
