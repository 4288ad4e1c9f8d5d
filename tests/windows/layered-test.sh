#!/usr/bin/env bash
# The layered picture window under wine, read back from the X screen:
# opaque pixels show as they are, half-alpha ones blend with what lies
# beneath, alpha-0 ones leave the screen as it was and let clicks through.
#   layered-test.sh LAYERED_WINDOW_EXE
set -euo pipefail
exe="$1"
out="$(mktemp)"
trap 'kill "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
source "$(dirname "$0")/screen.sh"

before_half="$(pixel 100 70)"
before_clear="$(pixel 140 70)"
wine "$exe" >"$out" 2>/dev/null &
pid=$!
for _ in $(seq 100); do grep -q shown "$out" && break; sleep 0.2; done
grep -q shown "$out" || fail "the window never showed"

[ "$(pixel 60 70)" = "255,0,0" ] || fail "opaque pixel is $(pixel 60 70), not red"
[ "$(pixel 140 70)" = "$before_clear" ] || fail "alpha-0 pixel changed: $before_clear -> $(pixel 140 70)"
half="$(pixel 100 70)"
IFS=, read -r r g b <<<"$half"
IFS=, read -r r0 g0 b0 <<<"$before_half"
# Red at half alpha over (r0, g0, b0): red halfway to 255, green and blue halved.
expect_r=$(( (255 + r0) / 2 )); expect_g=$(( g0 / 2 )); expect_b=$(( b0 / 2 ))
near "$r" "$expect_r" && near "$g" "$expect_g" && near "$b" "$expect_b" ||
  fail "half-alpha pixel is $half over $before_half, expected about $expect_r,$expect_g,$expect_b"

# X-level clicks: the opaque part takes it, the alpha-0 part lets it through.
xdotool mousemove 140 70 click 1
xdotool mousemove 60 70 click 1
for _ in $(seq 50); do grep -q click "$out" && break; sleep 0.1; done
sleep 0.3
[ "$(grep -c click "$out")" = 1 ] || fail "expected one click, got: $(grep click "$out" | tr '\n' ' ')"
grep -q "click 20 30" "$out" || fail "the click on the opaque part arrived elsewhere"
echo "1 passed, 0 failed"
