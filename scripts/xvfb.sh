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
  local n
  for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp +extension RANDR +extension COMPOSITE >/dev/null 2>&1 &
  started+=($!)
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  xcompmgr -n >/dev/null 2>&1 &
  started+=($!)
  # One session bus for the run, so GTK and WebKit do not each start one.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-launch >/dev/null; then
    eval "$(dbus-launch --sh-syntax)"
    started+=("$DBUS_SESSION_BUS_PID")
  fi
}
