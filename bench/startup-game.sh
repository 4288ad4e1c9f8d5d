#!/usr/bin/env bash
# Start-up of the game window: the packed client with a firstUrl against a bare
# GTK + WebKitGTK window (build/bin/bare_game_window) at the same size showing
# the same page. Runs alternate between the two; each is timed from exec to its
# first toplevel mapped and to the page's load beacon by build/bin/startup_watch,
# which also serves demo/site on 127.0.0.1. Prints the medians and the ratios.
#
#   bash bench/startup-game.sh [RUNS]        (RUNS per program, default 7)
#
# Environment: BENCH_PORT (default 8790), BENCH_TIMEOUT seconds per run
# (default 30), BENCH_WARMUP runs per program left out of the figures (default 1),
# BENCH_AA=1 runs the bare window in the client's place too: how far apart two
# equal programs come out is the noise against which to read a ratio.
# Without an X display the runs happen on a private Xvfb with a compositor.
# Raw results: build/bench/startup-game/runs.txt; program output: logs/.
# Exit status 3: the client gave no figures (for example, it exited at once).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

runs=${1:-7}
port=${BENCH_PORT:-8790}
timeout=${BENCH_TIMEOUT:-30}
warmup=${BENCH_WARMUP:-1}

bash scripts/build.sh >/dev/null

out="$root/build/bench/startup-game"
rm -rf "$out"
mkdir -p "$out/logs" "$out/client" "$out/home"
url="http://127.0.0.1:$port/game.html?user=bench&server=1&beacon=/loaded"

# The demo skin with firstUrl set, cg.txt kept in GBK.
cp -r demo/skin "$out/skin"
python3 - "$out/skin/config/cg.txt" "$url" <<'EOF'
import re, sys
path, url = sys.argv[1], sys.argv[2]
text = open(path, "rb").read().decode("gbk")
text, n = re.subn(r"(?m)^firstUrl[ \t]*=[^\r\n]*", "firstUrl=" + url, text)
if n != 1:
    sys.exit("startup-game: %s has no single firstUrl line" % path)
open(path, "wb").write(text.encode("gbk"))
EOF
build/bin/clientpack pack "$out/skin" -o "$out/client/Launcher" >/dev/null
min_size=$(iconv -f GBK -t UTF-8 "$out/skin/config/cg.txt" |
  sed -n 's/^minGame\(Width\|Height\) *= *\([0-9]*\).*/\2/p' | tr '\n' ' ')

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
  "$root/build/bin/startup_watch" --port "$port" --root "$root/demo/site" --timeout "$timeout" --log "$log" -- "$@"
}

# One run: appends "KIND N status=... map_ms=... ..." to runs.txt.
run() {  # run client|bare N
  local kind=$1 n=$2 line
  if [ "$kind" = client ] && [ "${BENCH_AA:-0}" = 1 ]; then
    line=$(watch "$out/logs/client-$n.log" "$root/build/bin/bare_game_window" "$url" "$width" "$height")
  elif [ "$kind" = client ]; then
    # From its own folder, as players start it.
    line=$(cd "$out/client" && watch "$out/logs/client-$n.log" ./Launcher)
  else
    line=$(watch "$out/logs/bare-$n.log" "$root/build/bin/bare_game_window" "$url" "$width" "$height")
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

# The bare window takes the size of the client's game window once one maps.
read -r width height <<<"${min_size:-800 600}"
[ "${BENCH_AA:-0}" = 1 ] && echo "A/A check: the bare window runs in the client's place too"
for n in $(seq 1 "$warmup"); do
  run client "warm$n"
  size=$(tail -n 1 "$out/runs.txt" | sed -n 's/.* size=\([0-9]*\)x\([0-9]*\) .*/\1 \2/p')
  [ -n "$size" ] && read -r width height <<<"$size"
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

python3 - "$out/runs.txt" <<'EOF'
import os, statistics, sys
figures = {"client": {"map_ms": [], "load_ms": []}, "bare": {"map_ms": [], "load_ms": []}}
for line in open(sys.argv[1]):
    kind, n, *fields = line.split()
    if n.startswith("warm"):
        continue
    values = dict(f.split("=", 1) for f in fields)
    for key in ("map_ms", "load_ms"):
        if values.get(key, "-") != "-":
            figures[kind][key].append(float(values[key]))

def median(xs):
    return statistics.median(xs) if xs else None

def fmt(xs):
    return "-" if not xs else "%.1f (%.0f–%.0f, n=%d)" % (median(xs), min(xs), max(xs), len(xs))

print()
print("| exec → | client median ms (min–max) | bare median ms (min–max) | client/bare |")
print("|---|---|---|---|")
for key, name in (("map_ms", "window mapped"), ("load_ms", "game page loaded")):
    c, b = figures["client"][key], figures["bare"][key]
    mc, mb = median(c), median(b)
    ratio = "%.3f" % (mc / mb) if mc is not None and mb else "-"
    print("| %s | %s | %s | %s |" % (name, fmt(c), fmt(b), ratio))
print()
mc, mb = median(figures["client"]["load_ms"]), median(figures["bare"]["load_ms"])
if mb is None:
    print("startup-game: the bare window gave no figures: see the logs beside runs.txt")
    sys.exit(1)
if mc is None:
    print("startup-game: NO CLIENT FIGURES: the client never showed its game window with the page loaded")
    sys.exit(3)
if os.environ.get("BENCH_AA") == "1":
    print("A/A check: both columns are the bare window; %.3f× is noise" % (mc / mb))
    sys.exit(0)
print("goal exec → game page loaded ≤ 1.05× bare: %s (%.3f×)" % ("met" if mc <= 1.05 * mb else "NOT met", mc / mb))
EOF
