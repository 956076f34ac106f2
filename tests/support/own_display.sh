#!/usr/bin/env bash
# Runs one window test on an X server of its own. Window tests that share a
# display take the keyboard focus from each other's windows, and the keys a
# test types into a window that has lost it go nowhere. Without Xvfb the test
# runs on the display it was given.
set -u
command -v Xvfb >/dev/null 2>&1 || exec "$@"
number=$(mktemp)
# -displayfd: the server picks a free display itself and writes its number
# once it accepts connections, so tests started together never collide.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$number"' EXIT
trap 'exit 143' TERM INT
for _ in $(seq 100); do
  [ -s "$number" ] && break
  kill -0 $server 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$number" ] || { echo "Xvfb gave no display" >&2; exit 1; }
# On that display only: Qt would try a Wayland display first, even one set empty.
unset WAYLAND_DISPLAY
DISPLAY=":$(head -n1 "$number")" QT_QPA_PLATFORM=xcb "$@"
