#!/bin/sh
# What the desktop application costs while it waits, against a bare web view, in one run under
# Xvfb: processor time (seconds per minute, user and system, of the program and every process
# below it: the web view's helpers too) and wake-ups per second (voluntary context switches of
# all their threads), on the sign-in screen (shown, and covered by another window), on the start
# page of a signed-in user (shown, and hidden in the tray by closing the window), and the bare
# view showing a one-line page (shown, hidden), each state a run of its own. ROUNDS rounds, alternating the programs so that
# all see the same machine; each figure is the median of its rounds, the spread (lowest and
# highest) in brackets. Prints the ratios to the bare view (processor time, wake-ups): shown to
# shown, covered to shown, hidden to hidden.
#
#   bench/ui/idle_cost.sh [BUILD_DIR] [ROUNDS] [SECONDS]      (after: cmake --build BUILD_DIR)
#
# SECONDS (default 20) is the measured stretch of each run; it starts SETTLE seconds (default 30,
# environment QUORVEL_BENCH_SETTLE) after the page painted or the window was hidden or covered,
# so that start-up work is over (the first update check, for one, comes 20 s after the start). The bare view draws as the application's web view draws on this
# machine (bench_ui_bare_webview --as-app). QUORVEL_BENCH_APP names another build of the
# application to measure in its place; QUORVEL_BENCH_BEFORE names an earlier build to measure in
# the same rounds beside it (its rows marked "before"), so that a change is seen on one machine
# state. QUORVEL_BENCH_THREADS=1 adds, under the table, each state's processor time per process
# and per thread (the mean of its rounds). Needs node (the signed-in storage of ui/tests/support).
set -eu
build=${1:-build}
rounds=${2:-3}
seconds=${3:-20}
settle=${QUORVEL_BENCH_SETTLE:-30}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
probe="$build/bench/ui/bench_ui_idle"
seeder="$build/bench/ui/bench_ui_seed_storage"
bare="$build/bench/ui/bench_ui_bare_webview"
app=${QUORVEL_BENCH_APP:-$build/src/quorvel}
before=${QUORVEL_BENCH_BEFORE:-}
for f in "$probe" "$seeder" "$bare" "$app" ${before:+"$before"}; do
  [ -x "$f" ] || { echo "idle_cost.sh: build $f first" >&2; exit 2; }
done
# Local storage as a signed-in interface leaves it: the tests' own helper, so the two agree.
signed_in=$(cd "$root/ui" && node -e "import('./tests/support/signed-in.mjs').then((m) => console.log(JSON.stringify(m.signedInStorage())))")

. "$here/x_session.sh"
: >"$work/programs.log"

# Fresh folders for one run: XDG folders and a simulated PC.
folders() {
  rm -rf "$1"
  mkdir -p "$1/run" "$1/data" "$1/cache" "$1/config"
  chmod 700 "$1/run"
}
in_folders() {  # dir, command...
  dir=$1
  shift
  XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_CONFIG_HOME="$dir/config" \
    QUORVEL_SIM_HOME="$dir/pc" "$@" 2>>"$work/programs.log"
}
# One measured run: prints "seconds-per-minute wake-ups-per-second". With QUORVEL_BENCH_THREADS=1
# the probe's per-thread lines (on its standard error, among the programs' own) go to
# $work/threads, each after the case's name.
measure() {  # dir, window title, state, program...
  dir=$1
  title=$2
  state=$3
  shift 3
  mark=$(wc -l <"$work/programs.log")
  in_folders "$dir" "$probe" "$title" "$state" "$settle" "$seconds" -- "$@"
  if [ "${QUORVEL_BENCH_THREADS:-}" = 1 ]; then
    tail -n +"$((mark + 1))" "$work/programs.log" | grep ' s/min ' | sed "s|^ *|$c |" >>"$work/threads" || true
  fi
}

cases="bare-shown bare-hidden signin-shown signin-covered start-shown start-hidden"
[ -n "$before" ] && cases="$cases before-signin-shown before-signin-covered before-start-shown before-start-hidden"
for c in $cases; do : >"$work/$c"; done
for i in $(seq "$rounds"); do
  for c in $cases; do
    dir="$work/run"
    folders "$dir"
    program=$app
    case $c in before-*) program=$before ;; esac
    case ${c#before-} in
      bare-*) measure "$dir" bare-webview "${c#bare-}" "$bare" --as-app >>"$work/$c" ;;
      signin-*) measure "$dir" Quorvel "${c##*signin-}" "$program" >>"$work/$c" ;;
      start-*)
        in_folders "$dir" "$seeder" com.quorvel.desktop "$signed_in"
        measure "$dir" Quorvel "${c##*start-}" "$program" >>"$work/$c"
        ;;
    esac
  done
done

# Column $1 of a file: the median, then the lowest and highest in brackets.
median() { awk -v c="$1" '{ print $c }' "$2" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figure() { printf '%s [%s-%s]' "$(median "$1" "$2")" "$(sort -g -k"$1" "$2" | head -1 | awk -v c="$1" '{ print $c }')" \
  "$(sort -g -k"$1" "$2" | tail -1 | awk -v c="$1" '{ print $c }')"; }

echo "idle cost, median of $rounds runs of ${seconds} s (lowest and highest in brackets)"
printf '%-34s %26s %24s %10s %10s\n' "" "processor s per minute" "wake-ups per second" "processor" "wake-ups"
for c in $cases; do
  case ${c#before-} in
    bare-shown) label="bare view, shown" base=bare-shown ;;
    bare-hidden) label="bare view, hidden" base=bare-hidden ;;
    signin-shown) label="sign-in screen, shown" base=bare-shown ;;
    signin-covered) label="sign-in screen, covered" base=bare-shown ;;
    start-shown) label="start page, shown" base=bare-shown ;;
    start-hidden) label="start page, hidden" base=bare-hidden ;;
  esac
  case $c in before-*) label="$label (before)" ;; esac
  awk -v l="$label" -v f1="$(figure 1 "$work/$c")" -v f2="$(figure 2 "$work/$c")" -v a1="$(median 1 "$work/$c")" \
    -v a2="$(median 2 "$work/$c")" -v b1="$(median 1 "$work/$base")" -v b2="$(median 2 "$work/$base")" 'BEGIN {
    r1 = b1 > 0 ? sprintf("%.2fx", a1 / b1) : "-"
    r2 = b2 > 0 ? sprintf("%.2fx", a2 / b2) : "-"
    printf "%-34s %26s %24s %10s %10s\n", l, f1, f2, r1, r2
  }'
done

# Per process (the part of a thread's name before "/"), then its threads: the mean of the rounds.
if [ "${QUORVEL_BENCH_THREADS:-}" = 1 ] && [ -s "$work/threads" ]; then
  echo
  echo "processor s per minute by process and thread, mean of $rounds runs"
  for c in $cases; do
    echo "$c"
    # A line: case, thread name (may hold blanks), figure, "s/min", wake-ups, "wake-ups/s".
    awk -v c="$c" -v n="$rounds" '$1 == c {
      name = $2
      for (i = 3; i <= NF - 4; i++) name = name " " $i
      split(name, part, "/")
      owner[name] = part[1]; process[part[1]] += $(NF - 3); thread[name] += $(NF - 3)
    } END {
      for (p in process) printf "%.6f\t2\t0\t  %-36s %9.3f\n", process[p] / n, p, process[p] / n
      for (t in thread) if (thread[t] / n >= 0.005) printf "%.6f\t1\t%.6f\t    %-34s %9.3f\n", process[owner[t]] / n, thread[t] / n, t, thread[t] / n
    }' "$work/threads" | sort -t "$(printf '\t')" -k1,1gr -k2,2nr -k3,3gr | cut -f4
  done
fi
