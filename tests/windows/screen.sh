# Sourced by the window tests under wine: read-backs of the X screen wine
# draws on and waits for a test window's output. The caller sets `out`, the
# file the window's standard output goes to.

# "R,G,B" of the root window's pixel (x, y).
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'; }
fail() { echo "FAIL: $*"; cat "$out"; exit 1; }
# Whether two numbers are at most 3 apart.
near() { [ $(( $1 - $2 )) -le 3 ] && [ $(( $2 - $1 )) -le 3 ]; }
# The window's output so far, without the CR of Windows' text mode.
lines() { tr -d '\r' <"$out"; }
# Waits for a line matching the regular expression in $out, up to $2 tenths
# of a second (10 s by default).
wait_line() { for _ in $(seq "${2:-100}"); do lines | grep -q "$1" && return 0; sleep 0.1; done; return 1; }
# Waits up to 10 s until pixel (x, y) is "R,G,B".
wait_pixel() { for _ in $(seq 50); do [ "$(pixel "$1" "$2")" = "$3" ] && return 0; sleep 0.2; done; return 1; }
