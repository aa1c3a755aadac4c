#!/bin/sh
# The desktop application for real, under Xvfb with a D-Bus session of its own, on a fresh
# simulated PC: the window appears centred at its size and keeps its limits; the interface
# paints its sign-in screen (a screenshot, kept as desktop-window.png) and switches its form; the
# page's close button reaches the native side and hides the window to the tray; a second launch
# brings it back, exits 0 and leaves one window; SIGTERM ends the application in order, with
# exit code 0.
set -eu
app=$1
results=${2:-.}
work=$(mktemp -d)
pids=""

cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  # The web view's helper processes may still be writing their caches for a moment.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$work" 2>/dev/null && break
    sleep 0.2
  done
  :
}
trap cleanup EXIT

fail() {
  printf 'FAIL %s\n' "$1"
  for log in "$work"/*.log; do [ -s "$log" ] && { printf -- '--- %s\n' "$log"; tail -n 20 "$log"; }; done
  exit 1
}

check() {  # name, actual, expected
  [ "$2" = "$3" ] || fail "$(printf '%s\n  got:      %s\n  expected: %s' "$1" "$2" "$3")"
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  tries=$1
  shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

mkdir -p "$work/run" "$work/data" "$work/cache" "$work/config"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export QUORVEL_SIM_HOME="$work/pc" NO_AT_BRIDGE=1
unset QUORVEL_SIM_MACHINE QUORVEL_SIM_ELEVATED WAYLAND_DISPLAY || true

# A display of our own: Xvfb names a free one through the descriptor.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids="$pids $!"
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no D-Bus session"
export DBUS_SESSION_BUS_ADDRESS="$(echo "$bus" | sed -n 1p)"
pids="$pids $(echo "$bus" | sed -n 2p)"

# xdotool reads every window's attributes after listing them: a window the toolkit destroys in
# between (the application makes and drops several while it starts) ends the search with an X
# error and no output, which must not read as "no window". Such a search is made again; one that
# finds none exits without an error.
visible_windows() {
  for _ in $(seq 50); do
    if found=$(xdotool search --onlyvisible --name '^Quorvel$' 2>"$work/xdotool.err"); then
      echo "$found"
      return 0
    fi
    grep -q 'X Error' "$work/xdotool.err" || return 0
  done
  fail "xdotool's window search kept failing: $(cat "$work/xdotool.err")"
}
one_window() { [ "$(visible_windows | wc -l)" -eq 1 ]; }
no_window() { [ -z "$(visible_windows)" ]; }

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids="$pids $app_pid"
wait_for 300 one_window || fail "the window did not appear"
win=$(visible_windows)

geometry() { xdotool getwindowgeometry "$win" | awk '/Position/ {p=$2} /Geometry/ {g=$2} END {print p, g}'; }
check "the window, centred at its size" "$(geometry)" "420,190 1080x700"

xdotool windowsize "$win" 2000 1200
wait_for 50 sh -c "xdotool getwindowgeometry $win | grep -q 'Geometry: 1360x900'" || true
check "larger than its maximum" "$(geometry)" "420,190 1360x900"
xdotool windowsize "$win" 400 300
wait_for 50 sh -c "xdotool getwindowgeometry $win | grep -q 'Geometry: 960x640'" || true
check "smaller than its minimum" "$(geometry)" "420,190 960x640"
xdotool windowsize "$win" 1080 700
wait_for 50 sh -c "xdotool getwindowgeometry $win | grep -q 'Geometry: 1080x700'" || true

# The interface painted: nobody is signed in on a fresh PC, so the sign-in screen, its card (window
# 352,300) on the page's own colours, not a white frame: the title bar and the page's background.
pixel() { identify -format "%[hex:p{$1}]" "$work/window.png" | cut -c1-6; }
# The screen fades in: a shot is taken until one shows the card, the title bar and the page in
# their final colours, not one frame of the way there.
signin_painted() {
  import -window "$win" "$work/window.png" 2>/dev/null &&
    [ "$(identify -format '%k' "$work/window.png")" -gt 100 ] && [ "$(pixel 352,300)" = 121214 ] &&
    [ "$(pixel 540,20)" = 0D0D0F ] && [ "$(pixel 1050,60)" = 0A0A0B ]
}
wait_for 300 signin_painted || fail "the sign-in screen did not paint (colours: $(identify -format '%k' "$work/window.png" 2>/dev/null), card: $(pixel 352,300), title bar: $(pixel 540,20), page: $(pixel 1050,60))"
cp "$work/window.png" "$results/desktop-window.png"
check "the title bar's background" "$(pixel 540,20)" "0D0D0F"
check "the page's background" "$(pixel 1050,60)" "0A0A0B"

# The sign-in screen is a script of its own, fetched from the app's scheme when first shown; a
# click on its "Criar conta grátis" (window 613,545) switches the card to the sign-up form.
import -window "$win" -crop 400x420+340+120 "$work/before.png"
xdotool mousemove 1033 735 click 1
card_changed() {
  import -window "$win" -crop 400x420+340+120 "$work/after.png" 2>/dev/null &&
    [ "$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 | cut -d' ' -f1)" -gt 5000 ]
}
wait_for 100 card_changed || fail "the sign-up form did not open"

# The page's close button ("Fechar", at the right end of its title bar) goes through the
# bridge to the window's close request; closeToTray is on by default.
xdotool mousemove 1478 209 click 1
wait_for 100 no_window || fail "the page's close button did not hide the window to the tray"
kill -0 "$app_pid" || fail "the application ended instead of going to the tray"

status=0
timeout 30 "$app" --autostart >"$work/second.log" 2>&1 || status=$?
check "a second launch's exit code" "$status" 0
wait_for 100 one_window || fail "a second launch did not bring the window back"
check "windows after a second launch" "$(visible_windows | wc -l)" 1
status=0
timeout 30 "$app" >"$work/third.log" 2>&1 || status=$?
check "a launch while shown" "$status" 0
check "windows after a launch while shown" "$(visible_windows | wc -l)" 1

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
check "the exit code after SIGTERM" "$status" 0
echo "desktop: passed"
