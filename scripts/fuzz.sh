#!/usr/bin/env bash
# Builds the fuzz targets in the sanitizer build (scripts/sanitize-build.sh:
# clang, libFuzzer, ASan, UBSan) and runs each one.
#
#   scripts/fuzz.sh [SECONDS]   each target for SECONDS (default 60), starting
#                               from its seeds in fuzz/corpus/<target>/; what
#                               it finds grows build-asan/fuzz/corpus/<target>/.
#   scripts/fuzz.sh --replay    only runs every seed once.
#   scripts/fuzz.sh --grow TARGET RUNS
#                               one target, at low priority, until RUNS
#                               executions in all, from fuzz/corpus/TARGET/;
#                               then merges what it found, minimised, into
#                               that folder (named seeds stay as they are).
#
# A crash, a leak-free sanitizer report or a time-out ends the run non-zero;
# libFuzzer writes the input as crash-*/timeout-* in build-asan/fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds=60
replay=0
grow=""
case "${1:-}" in
  --replay) replay=1 ;;
  --grow) grow="$2" runs="$3" ;;
  "") ;;
  *) seconds="$1" ;;
esac

bash scripts/sanitize-build.sh >/dev/null

targets=(package_fuzz config_fuzz version_fuzz minisign_fuzz text_fuzz hostrequest_fuzz)
findings="$root/build-asan/fuzz/findings"
mkdir -p "$findings"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ "$replay" = 1 ]; then
  for t in "${targets[@]}"; do
    seeds="fuzz/corpus/$t"
    echo "== $t: replaying $(ls "$seeds" | wc -l) seeds"
    build-asan/bin/"$t" -artifact_prefix="$findings/$t-" "$seeds"/*
  done
  echo "fuzz: every seed replayed clean"
  exit 0
fi

if [ -n "$grow" ]; then
  t="$grow" work="build-asan/fuzz/grow/$grow" merged="build-asan/fuzz/merged/$grow"
  log="$findings/$t-grow.log"
  rm -rf "$work" "$merged"
  mkdir -p "$work" "$merged"
  status=0
  nice -n 10 build-asan/bin/"$t" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$t-" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  grep -E "^(#[0-9]+[[:space:]]+DONE|stat::|==[0-9]+==ERROR|SUMMARY)" "$log" || true
  if [ "$status" != 0 ]; then
    echo "fuzz: $t failed (exit $status); its input and log are in $findings" >&2
    exit 1
  fi
  # Seeds and kept regressions have names; merged inputs are named by their
  # SHA-1 and kept only while they add coverage to what is there already.
  find "fuzz/corpus/$t" -maxdepth 1 -type f ! -regex '.*/[0-9a-f]\{40\}' -exec cp {} "$merged" \;
  nice -n 10 build-asan/bin/"$t" -merge=1 -timeout=10 -rss_limit_mb=2048 "$merged" "fuzz/corpus/$t" "$work" \
    >"$findings/$t-merge.log" 2>&1
  rm -rf "fuzz/corpus/$t"
  cp -r "$merged" "fuzz/corpus/$t"
  echo "fuzz: $t corpus: $(ls "fuzz/corpus/$t" | wc -l) inputs, $(cat "fuzz/corpus/$t"/* | wc -c) bytes"
  exit 0
fi

# One target per core at a time; each one's output is kept and shown whole
# when it ends.
run_target() {
  local t="$1" work="build-asan/fuzz/corpus/$1" log="$findings/$1.log"
  mkdir -p "$work"
  # -timeout: one input may take at most 10 s; -rss_limit_mb: no input may
  # make a reader grow past 2 GB.
  local status=0
  build-asan/bin/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$t-" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  # One write, so that the two targets' summaries do not interleave.
  printf '== %s: %ss, exit %s\n%s\n' "$t" "$seconds" "$status" \
    "$(grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)|cov:" "$log" | tail -4)"
  return "$status"
}
failed=0
pids=()
for t in "${targets[@]}"; do
  run_target "$t" &
  pids+=($!)
  if [ "${#pids[@]}" = 2 ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[1]}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
if [ "$failed" != 0 ]; then
  echo "fuzz: a target failed; its input and log are in $findings" >&2
  exit 1
fi
echo "fuzz: all targets ran clean"
