#!/usr/bin/env bash
# Start-up of the packed client against a bare GTK + WebKitGTK window
# (build/bin/bare_game_window) showing the same page, runs alternating
# between the two. Each run is timed and measured by build/bin/startup_watch,
# which also serves demo/site on 127.0.0.1: exec -> first toplevel mapped,
# exec -> every mapped toplevel drawn, exec -> page loaded (its load beacon),
# UI-process RSS and process-tree PSS. Prints medians, ratios and the goals.
#
#   bash bench/startup.sh [--game] [--quick] [--build-dir DIR] [RUNS]
#
#   (default)  the launcher: the demo skin with a second page area; its first
#              page area's page is the one timed
#   --game     the game window: the demo skin with firstUrl set
#   --quick    one run of each, no warm-up, no goals: checks that the
#              benchmark works (CI runs it), not what it measures
#   --build-dir DIR  use an existing build instead of building build/
#   RUNS       runs per program, default 7
#
# Environment: BENCH_PORT (default: a free port), BENCH_TIMEOUT seconds per run
# (default 30), BENCH_WARMUP runs per program left out of the figures (default
# 1), BENCH_SETTLE_MS after the load before memory is read (default 500),
# BENCH_AA=1 runs the bare window in the client's place too: how far apart two
# equal programs come out is the noise against which to read a ratio.
# Without an X display the runs happen on a private Xvfb with a compositor.
# Raw results: <build>/bench/startup[-game]/runs.txt; program output: logs/.
# Exit status 3: the client gave no figures (for example, it exited at once).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

mode=launcher quick=0 build="" runs=7
while [ $# -gt 0 ]; do
  case "$1" in
    --game) mode=game ;;
    --quick) quick=1 ;;
    --build-dir) build="$(cd "$2" && pwd)"; shift ;;
    -*) echo "startup: unknown option $1" >&2; exit 2 ;;
    *) runs=$1 ;;
  esac
  shift
done
timeout=${BENCH_TIMEOUT:-30}
warmup=${BENCH_WARMUP:-1}
settle=${BENCH_SETTLE_MS:-500}
if [ "$quick" = 1 ]; then runs=1 warmup=0 settle=0; fi
port=${BENCH_PORT:-$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}

if [ -z "$build" ]; then
  bash scripts/build.sh >/dev/null
  build="$root/build"
fi
bin="$build/bin"

name=startup
[ "$mode" = game ] && name=startup-game
out="$build/bench/$name"
rm -rf "$out"
mkdir -p "$out/logs" "$out/client" "$out/home"
site="http://127.0.0.1:$port"

# The demo skin, cg.txt kept in GBK, pointed at this run's server: the game
# page with firstUrl, or the launcher's login page and a second page area.
if [ "$mode" = game ]; then
  url="$site/game.html?user=bench&server=1&beacon=/loaded"
else
  url="$site/login.html?beacon=/loaded"
fi
cp -r demo/skin "$out/skin"
python3 - "$out/skin/config/cg.txt" "$mode" "$url" "$site" "$port" <<'EOF'
import re, sys
path, mode, url, site, port = sys.argv[1:]
text = open(path, "rb").read().decode("gbk")

def setting(text, key, value):
    text, n = re.subn(r"(?m)^%s[ \t]*=[^\r\n]*" % key, lambda m: "%s=%s" % (key, value), text)
    if n != 1:
        sys.exit("startup: %s has no single %s line" % (path, key))
    return text

text = setting(text, "port", port)  # the update check asks this run's server
if mode == "game":
    text = setting(text, "firstUrl", url)
else:
    text = text.replace("url=http://127.0.0.1:8765/login.html", "url=" + url, 1)
    text = setting(text, "linkCount", "4")
    text = text.replace("[menu1]", "[link4]\ntype=4\nx=20\ny=206\nwidth=270\nheight=324\nurl=%s/help.html\n\n[menu1]" % site, 1)
    if url not in text or "[link4]" not in text:
        sys.exit("startup: the demo skin's page area or [menu1] was not found in " + path)
open(path, "wb").write(text.encode("gbk"))
EOF
"$bin/clientpack" pack "$out/skin" -o "$out/client/Launcher" >/dev/null
if [ "$mode" = game ]; then
  size=$(iconv -f GBK -t UTF-8 "$out/skin/config/cg.txt" |
    sed -n 's/^minGame\(Width\|Height\) *= *\([0-9]*\).*/\2/p' | tr '\n' ' ')
else
  size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' \
    "$out/skin/config/main1.png")
fi
read -r width height <<<"${size:-800 600}"

source scripts/xvfb.sh  # `started` PIDs are stopped on exit
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
fi

# Both programs keep their web data and the client its desktop shortcut in a
# private home, shared by all runs (the warm-up runs fill the caches).
export HOME="$out/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" XDG_CONFIG_HOME="$HOME/.config"
unset XDG_DESKTOP_DIR

watch() {  # watch LOG PROGRAM ARGS...
  local log=$1
  shift
  "$bin/startup_watch" --port "$port" --root "$root/demo/site" --timeout "$timeout" --settle-ms "$settle" \
    --log "$log" -- "$@"
}

# One run: appends "KIND N status=... map_ms=... ..." to runs.txt.
run() {  # run client|bare N
  local kind=$1 n=$2 line
  if [ "$kind" = bare ] || [ "${BENCH_AA:-0}" = 1 ]; then
    line=$(watch "$out/logs/$kind-$n.log" "$bin/bare_game_window" "$url" "$width" "$height")
  else
    # From its own folder, as players start it.
    line=$(cd "$out/client" && watch "$out/logs/client-$n.log" ./Launcher)
  fi
  echo "$kind $n $line" >>"$out/runs.txt"
  printf '%-6s %-7s %s\n' "$kind" "$n" "$line"
  case "$line" in
    status=exited*) echo "       $kind exited before its window and the page load were both seen; its output ends:" ;;
    status=timeout*) echo "       $kind: no window and page load within ${timeout}s; its output ends:" ;;
    *) return 0 ;;
  esac
  sed 's/^/         /' "$out/logs/$kind-$n.log" | tail -n 3
}

[ "${BENCH_AA:-0}" = 1 ] && echo "A/A check: the bare window runs in the client's place too"
for n in $(seq 1 "$warmup"); do
  run client "warm$n"
  if [ "$mode" = game ]; then  # the bare window takes the game window's settled size
    s=$(tail -n 1 "$out/runs.txt" | sed -n 's/.* size=\([0-9]*\)x\([0-9]*\) .*/\1 \2/p')
    [ -n "$s" ] && read -r width height <<<"$s"
  fi
  run bare "warm$n"
done
echo "bare window size: ${width}x${height}"

# Other work on the machine shows in the figures.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# Alternate which program goes first, so drift over the session hits both.
for n in $(seq 1 "$runs"); do
  if [ $((n % 2)) = 1 ]; then run client "$n"; run bare "$n"; else run bare "$n"; run client "$n"; fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out/runs.txt" "$mode" "$quick" <<'EOF'
import os, statistics, sys
path, mode, quick = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
keys = ("map_ms", "paint_ms", "load_ms", "rss_kb", "pss_kb")
figures = {kind: {key: [] for key in keys} for kind in ("client", "bare")}
for line in open(path):
    kind, n, *fields = line.split()
    if n.startswith("warm"):
        continue
    values = dict(f.split("=", 1) for f in fields)
    for key in keys:
        if values.get(key, "-") != "-":
            figures[kind][key].append(float(values[key]))

def median(xs):
    return statistics.median(xs) if xs else None

def fmt(xs, scale=1.0):
    if not xs:
        return "-"
    return "%.1f (%.0f–%.0f, n=%d)" % (median(xs) / scale, min(xs) / scale, max(xs) / scale, len(xs))

page = "game page loaded" if mode == "game" else "first page area loaded"
rows = (("map_ms", "exec → window mapped", 1), ("paint_ms", "exec → window painted", 1),
        ("load_ms", "exec → " + page, 1), ("rss_kb", "UI process RSS MB", 1024), ("pss_kb", "process tree PSS MB", 1024))
print()
print("| figure | client median (min–max) | bare median (min–max) | client/bare | client−bare |")
print("|---|---|---|---|---|")
m = {}
for key, label, scale in rows:
    c, b = figures["client"][key], figures["bare"][key]
    mc, mb = median(c), median(b)
    m[key] = (mc, mb)
    ratio = "%.3f" % (mc / mb) if mc is not None and mb else "-"
    diff = "%+.1f" % ((mc - mb) / scale) if mc is not None and mb is not None else "-"
    print("| %s | %s | %s | %s | %s |" % (label, fmt(c, scale), fmt(b, scale), ratio, diff))
print()
if m["load_ms"][1] is None:
    print("startup: the bare window gave no figures: see the logs beside runs.txt")
    sys.exit(1)
if any(m[k][0] is None for k in keys):
    print("startup: NO CLIENT FIGURES for %s: see the logs beside runs.txt" %
          ", ".join(k for k in keys if m[k][0] is None))
    sys.exit(3)
if quick:
    print("startup: quick run complete (one run each: the figures say nothing)")
    sys.exit(0)
if os.environ.get("BENCH_AA") == "1":
    print("A/A check: both columns are the bare window; the ratios are noise")
    sys.exit(0)

def goal(text, ok, figure):
    print("goal %s: %s (%s)" % (text, "met" if ok else "NOT met", figure))

(pc, pb), (lc, lb) = m["paint_ms"], m["load_ms"]
(rc, rb), (sc, sb) = m["rss_kb"], m["pss_kb"]
if mode == "game":
    goal("exec → game page loaded ≤ 1.05× bare", lc <= 1.05 * lb, "%.3f×" % (lc / lb))
else:
    mb = m["map_ms"][1]
    goal("exec → picture mapped and painted ≤ 0.5× bare mapped", pc <= 0.5 * mb, "%.3f×" % (pc / mb))
    goal("exec → first page area loaded ≤ 1.0× bare loaded", lc <= lb, "%.3f×" % (lc / lb))
    goal("UI RSS ≤ bare + 8 MB", rc - rb <= 8 * 1024, "%+.1f MB" % ((rc - rb) / 1024))
    goal("tree PSS ≤ bare + 15 MB", sc - sb <= 15 * 1024, "%+.1f MB" % ((sc - sb) / 1024))
EOF
