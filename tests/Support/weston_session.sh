#!/bin/sh
# Runs a command inside a headless Wayland session of its own: weston's headless backend with
# XWayland beside it, on a private runtime folder, for the tests that use the app as a person on a
# Wayland desktop does. The command gets WAYLAND_DISPLAY (the socket's full path), DISPLAY
# (XWayland's), QT_QPA_PLATFORM=wayland and ORLENTIS_TEST_COMPOSITOR_LOG (weston's log, with every
# protocol request). Where no compositor starts, it runs without one and ORLENTIS_TEST_NO_COMPOSITOR
# says why, for the tests to skip with.
run=$(mktemp -d "${TMPDIR:-/tmp}/orlentis-wayland.XXXXXX") || exit 1
chmod 700 "$run"
log="$run/weston.log"
weston_pid=
finish() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$run"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

reason=
if ! command -v weston >/dev/null 2>&1; then
  reason="weston is not installed (scripts/bootstrap installs it)"
elif ! command -v Xwayland >/dev/null 2>&1; then
  reason="Xwayland is not installed (scripts/bootstrap installs it)"
else
  # XWayland's socket folder, as an X server makes it.
  [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; } 2>/dev/null
  XDG_RUNTIME_DIR="$run" weston --backend=headless-backend.so --socket=wayland-test --width=1600 --height=1000 \
    --idle-time=0 --xwayland --log="$log" --logger-scopes=log,proto >/dev/null 2>&1 &
  weston_pid=$!
  # Up to 30 s for the socket and XWayland's display, on a busy machine.
  tries=0
  x_display=
  while [ $tries -lt 300 ]; do
    if ! kill -0 "$weston_pid" 2>/dev/null; then
      weston_pid=
      break
    fi
    x_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" 2>/dev/null | head -n 1)
    [ -S "$run/wayland-test" ] && [ -n "$x_display" ] && break
    tries=$((tries + 1))
    sleep 0.1
  done
  if [ -z "$weston_pid" ]; then
    reason="weston's headless backend did not start: $(grep -v '^ ' "$log" 2>/dev/null | tail -n 1)"
  elif [ -z "$x_display" ] || [ ! -S "$run/wayland-test" ]; then
    reason="weston's headless session was not ready within 30 s"
  fi
fi

if [ -n "$reason" ]; then
  ORLENTIS_TEST_NO_COMPOSITOR="$reason" QT_QPA_PLATFORM=offscreen "$@"
  status=$?
  exit $status
fi
WAYLAND_DISPLAY="$run/wayland-test" DISPLAY="$x_display" QT_QPA_PLATFORM=wayland ORLENTIS_TEST_COMPOSITOR_LOG="$log" "$@"
status=$?
exit $status
