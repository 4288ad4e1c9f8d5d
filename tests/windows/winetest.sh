# Helpers of the tests that run Launcher.exe under wine (sourced).
# The caller sets `work` (a scratch folder) and `source_dir`.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wineprefix.sh"  # wait_wine_desktop_free
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs EXE (default Launcher.exe) in folder $1 under wine, waits for a window
# titled $2, answers it with Return, and leaves the exit status and standard
# error in $1/status and $1/stderr.
run_with_box() {
  local dir="$1" title="$2" exe="${3:-Launcher.exe}" pid window=""
  rm -f "$dir/status"
  (cd "$dir" && wine "$exe" 2>"$dir/stderr"; echo $? >"$dir/status") &
  pid=$!
  for _ in $(seq 1 150); do
    window="$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1)"
    [ -n "$window" ] && break
    [ -f "$dir/status" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    fail "$(basename "$dir"): no window titled $title appeared"
  else
    xdotool windowfocus --sync "$window" key Return
  fi
  # Up to 30 s: wine ends a process slowly on a busy machine.
  for _ in $(seq 1 300); do
    [ -f "$dir/status" ] && break
    sleep 0.1
  done
  if [ ! -f "$dir/status" ]; then
    fail "$(basename "$dir"): still running after its box was answered"
    kill "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}

# Waits up to $2 tenths of a second for a visible window titled $1 and
# prints its X id; nothing when none came.
find_window() {
  local window=""
  for _ in $(seq 1 "$2"); do
    window="$(xdotool search --onlyvisible --name "^${1}\$" 2>/dev/null | head -n1)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}

# Answers the close question (OK and Cancel, Cancel the default) titled $1
# with OK: focus moves back from Cancel to OK, whose space press clicks it.
answer_ok() {
  local box
  box="$(find_window "$1" 100)"
  [ -n "$box" ] || return 1
  xdotool windowfocus --sync "$box" key shift+Tab space
}

# Runs EXE (default Launcher.exe) in folder $1 under wine, waits for the
# launcher window titled $2 (the skin's title), and ends it as a player
# does: its close link (the demo skin's [link3] at 825, 175 of the picture)
# and OK to the question. Leaves the exit status and standard error in
# $1/status and $1/stderr.
run_launcher() {
  local dir="$1" title="$2" exe="${3:-Launcher.exe}" pid window
  rm -f "$dir/status"
  (cd "$dir" && wine "$exe" 2>"$dir/stderr"; echo $? >"$dir/status") &
  pid=$!
  window="$(find_window "$title" 300)"
  if [ -z "$window" ]; then
    fail "$(basename "$dir"): no launcher window titled $title appeared"
  else
    # Escape closes nothing; the close link asks first.
    xdotool windowfocus --sync "$window" key Escape
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + 825 + 12)) $((Y + 175 + 12)) click 1
    answer_ok "${exe%.exe}" || fail "$(basename "$dir"): the close link asked no question"
  fi
  for _ in $(seq 1 300); do
    [ -f "$dir/status" ] && break
    sleep 0.1
  done
  if [ ! -f "$dir/status" ]; then
    fail "$(basename "$dir"): still running after its close question was answered"
    kill "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}

expect() {  # folder, exit status[, standard error line]
  local dir="$1" status="$2" line="${3:-}"
  [ "$(cat "$dir/status" 2>/dev/null)" = "$status" ] ||
    fail "$(basename "$dir"): exit status $(cat "$dir/status" 2>/dev/null), expected $status: $(cat "$dir/stderr")"
  [ -z "$line" ] && return
  # The C library writes text-mode line ends (CR LF).
  tr -d '\r' <"$dir/stderr" | grep -qxF "$line" ||
    fail "$(basename "$dir"): standard error lacks \"$line\": $(cat "$dir/stderr")"
}

# The demo skin's title: the launcher window's.
demo_title='梦幻演示 微端'

# The demo skin's config/ folder zipped as $1.
zip_skin() {  # SKIN_FOLDER OUT: its config/ folder zipped as a package
  python3 - "$1" "$2" <<'PY'
import os, sys, zipfile
root, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, _, files in os.walk(os.path.join(root, "config")):
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, root))
PY
}
zip_demo() { zip_skin "$source_dir/demo/skin" "$1"; }

# The Desktop folder of the prefix (Linux path). test-windows.sh replaces
# the link into $HOME that wine makes there by a private folder; a test that
# would write onto a link fails instead.
prefix_desktop() {
  local found=() d
  for d in "${WINEPREFIX:?run under scripts/test-windows.sh}"/drive_c/users/*/Desktop; do
    [ "$(basename "$(dirname "$d")")" = Public ] || found+=("$d")
  done
  if [ "${#found[@]}" != 1 ] || [ -L "${found[0]}" ] || [ ! -d "${found[0]}" ]; then
    echo "the prefix's Desktop is not one private folder: ${found[*]}" >&2
    return 1
  fi
  echo "${found[0]}"
}

# Waits up to 20 s until the prefix's desktop has gone: one that a program
# without a display started (the unit tests) lingers a few seconds after it,
# and a window made meanwhile lands on it, screenless, at 1024 x 768.
wait_prefix_desktop_free() { wait_wine_desktop_free; }

finish() {  # the summary line on success
  if [ "$failures" -gt 0 ]; then
    echo "$failures failed" >&2
    exit 1
  fi
  echo "$1"
}
