# Sourced by the run, test and benchmark scripts. Processes they start in the
# background go into `started` and are stopped when the script exits;
# start_xvfb starts a private Xvfb and a compositor (real per-pixel alpha).
started=()
stop_started() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_started EXIT

start_xvfb() {
  # Xvfb picks a free display number itself and reports it once it accepts
  # connections, so runs started side by side never race for one.
  local fifo n=""
  fifo="$(mktemp -u "${TMPDIR:-/tmp}/xvfb-fd.XXXXXX")"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp +extension RANDR +extension COMPOSITE \
    3>"$fifo" >/dev/null 2>&1 &
  started+=($!)
  read -r -t 30 n <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "xvfb: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
  xcompmgr -n >/dev/null 2>&1 &
  started+=($!)
  start_session_bus
}

# One session bus for the run, so GTK and WebKit do not each start one.
start_session_bus() {
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-launch >/dev/null; then
    eval "$(dbus-launch --sh-syntax)"
    started+=("$DBUS_SESSION_BUS_PID")
  fi
}
