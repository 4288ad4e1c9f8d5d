# Sourced by the scripts that run Windows programs under wine: a private wine
# prefix for one run, served by one persistent wineserver (a process start
# then costs a tenth of a second rather than two), wine's own messages off.
#
#   make_wine_prefix DIR   # exports WINEPREFIX=DIR and makes the prefix
#   stop_wine_prefix       # ends that prefix's server and its processes

make_wine_prefix() {
  export WINEPREFIX="$1" WINEDEBUG=-all
  # No Mono or Gecko installer prompts: nothing here needs them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # The server first, so that the prefix's set-up and every program use it.
  # The prefix is made without a display: no window of wine's set-up opens.
  mkdir -p "$WINEPREFIX"
  wineserver -p
  DISPLAY= wineboot -i >/dev/null 2>&1
  # A new prefix's Desktop is a link into $HOME: clients run here would put
  # their shortcuts on the real desktop. A private folder takes its place.
  local desktop
  for desktop in "$WINEPREFIX"/drive_c/users/*/Desktop; do
    if [ -L "$desktop" ]; then rm "$desktop" && mkdir "$desktop"; fi
  done
  # Windows placed by wine itself, not left to a window manager: a system
  # move or size drag of a popup then ends with the button's release.
  DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
}

# The set-up leaves the prefix's desktop running without a display for a
# while; a program started meanwhile joins it (a 1024 x 768 screen nobody
# sees). Waits until it has gone.
wait_wine_desktop_free() {
  local pid running
  for _ in $(seq 1 200); do
    running=""
    for pid in $(pgrep -f 'explorer.exe /desktop' 2>/dev/null); do
      tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && running=1
    done
    [ -z "$running" ] && return 0
    sleep 0.1
  done
}

stop_wine_prefix() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
}
