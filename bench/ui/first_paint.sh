#!/bin/sh
# Start-up speed of the desktop application against a bare web view, in one run under Xvfb:
# milliseconds from exec to the first painted page, on a first start (fresh XDG folders and a
# fresh simulated PC) and on a warm start (the same folders again), RUNS times each, alternating
# the programs so that all see the same machine. Prints the medians, the spread (first and third
# quartiles) and the ratios: against the bare view as WebKitGTK sets it up, and against a bare view
# that draws where the application's web view draws on this machine (like with like).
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

. "$(dirname "$0")/x_session.sh"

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
# Quartile $2 (1 or 3) of one column, the nearest value below it.
quartile() { awk -v c="$1" '{ print $c }' | sort -n | awk -v q="$2" '{ v[NR] = $1 } END { i = int(NR * q / 4); print v[i < 1 ? 1 : i] }'; }

: >"$work/bare-first"; : >"$work/bare-warm"; : >"$work/cpu-first"; : >"$work/cpu-warm"
: >"$work/app-first"; : >"$work/app-warm"
for i in $(seq "$runs"); do
  start "$work/bare$i" bare-webview "$bare" >>"$work/bare-first"
  start "$work/cpu$i" bare-webview "$bare" --as-app >>"$work/cpu-first"
  start "$work/app$i" Quorvel "$app" >>"$work/app-first"
  start "$work/bare$i" bare-webview "$bare" >>"$work/bare-warm"
  start "$work/cpu$i" bare-webview "$bare" --as-app >>"$work/cpu-warm"
  start "$work/app$i" Quorvel "$app" >>"$work/app-warm"
done

# The figure of one file ("first" or "warm"): the median, then the quartiles in brackets.
figure() { printf '%s [%s-%s]' "$(median 2 <"$1")" "$(quartile 2 1 <"$1")" "$(quartile 2 3 <"$1")"; }

echo "exec to first painted page, median of $runs runs (ms), first and third quartiles in brackets"
printf '%-24s %22s %22s\n' "" "first start" "warm start"
for p in bare cpu app; do
  case $p in bare) label="bare view" ;; cpu) label="bare view, as the app" ;; app) label="Quorvel" ;; esac
  printf '%-24s %22s %22s\n' "$label" "$(figure "$work/$p-first")" "$(figure "$work/$p-warm")"
done
printf '%-24s %22s %22s\n' "exec to window shown" "bare $(median 1 <"$work/bare-first")" "Quorvel $(median 1 <"$work/app-first")"
af=$(median 2 <"$work/app-first"); aw=$(median 2 <"$work/app-warm")
awk -v af="$af" -v aw="$aw" -v bf="$(median 2 <"$work/bare-first")" -v bw="$(median 2 <"$work/bare-warm")" \
  -v cf="$(median 2 <"$work/cpu-first")" -v cw="$(median 2 <"$work/cpu-warm")" 'BEGIN {
  printf "%-24s %21.2fx %21.2fx\n", "ratio to bare view", af / bf, aw / bw
  printf "%-24s %21.2fx %21.2fx\n", "ratio, like with like", af / cf, aw / cw
}'
