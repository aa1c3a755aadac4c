#!/bin/sh
# Start-up speed of the desktop application against a bare web view, in one run under Xvfb:
# milliseconds from exec to the first painted page, on a first start (fresh XDG folders and a
# fresh simulated PC) and on a warm start (the same folders again), RUNS times each, alternating
# the two programs so that both see the same machine. Prints the medians and the ratios.
#
#   bench/ui/first_paint.sh [BUILD_DIR] [RUNS]      (after: cmake --build BUILD_DIR)
#
# QUORVEL_BENCH_APP names another build of the application to measure in its place.
set -eu
build=${1:-build}
runs=${2:-7}
probe="$build/bench/ui/bench_ui_first_paint"
bare="$build/bench/ui/bench_ui_bare_webview"
app=${QUORVEL_BENCH_APP:-$build/src/quorvel}
for f in "$probe" "$bare" "$app"; do
  [ -x "$f" ] || { echo "first_paint.sh: build $f first" >&2; exit 2; }
done

work=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids="$pids $!"
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS="$(echo "$bus" | sed -n 1p)"
pids="$pids $(echo "$bus" | sed -n 2p)"
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY QUORVEL_SIM_MACHINE || true

# One start in the folders of $1: prints the milliseconds.
start() {  # dir, window title, program...
  dir=$1
  title=$2
  shift 2
  mkdir -p "$dir/run" "$dir/data" "$dir/cache" "$dir/config"
  chmod 700 "$dir/run"
  XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_CONFIG_HOME="$dir/config" \
    QUORVEL_SIM_HOME="$dir/pc" "$probe" "$title" 8 -- "$@" 2>>"$work/programs.log"
}

# The median of one column of the probe's lines ("shown painted").
median() { awk -v c="$1" '{ print $c }' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/bare-first"; : >"$work/bare-warm"; : >"$work/app-first"; : >"$work/app-warm"
for i in $(seq "$runs"); do
  start "$work/bare$i" bare-webview "$bare" >>"$work/bare-first"
  start "$work/app$i" Quorvel "$app" >>"$work/app-first"
  start "$work/bare$i" bare-webview "$bare" >>"$work/bare-warm"
  start "$work/app$i" Quorvel "$app" >>"$work/app-warm"
done

bf=$(median 2 <"$work/bare-first"); bw=$(median 2 <"$work/bare-warm")
af=$(median 2 <"$work/app-first"); aw=$(median 2 <"$work/app-warm")
echo "exec to first painted page, median of $runs runs (ms); in brackets, exec to window shown"
printf '%-12s %16s %16s\n' "" "first" "warm"
printf '%-12s %9s [%4s] %9s [%4s]\n' "bare view" "$bf" "$(median 1 <"$work/bare-first")" "$bw" "$(median 1 <"$work/bare-warm")"
printf '%-12s %9s [%4s] %9s [%4s]\n' "Quorvel" "$af" "$(median 1 <"$work/app-first")" "$aw" "$(median 1 <"$work/app-warm")"
awk -v af="$af" -v bf="$bf" -v aw="$aw" -v bw="$bw" 'BEGIN { printf "%-12s %15.2fx %15.2fx\n", "ratio", af / bf, aw / bw }'
