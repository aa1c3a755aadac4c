# Sourced by the interface benchmarks: a work folder removed at the end, and a desktop of their
# own (Xvfb and a session bus), so that nothing of the user's session takes part in a figure.
# Sets $work and $pids (what cleanup ends), DISPLAY and DBUS_SESSION_BUS_ADDRESS.
work=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT
trap 'exit 1' INT TERM

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids="$pids $!"
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS="$(echo "$bus" | sed -n 1p)"
pids="$pids $(echo "$bus" | sed -n 2p)"
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY QUORVEL_SIM_MACHINE || true
