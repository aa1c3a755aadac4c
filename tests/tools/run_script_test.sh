#!/usr/bin/env bash
# scripts/run as a user meets it, with a stand-in build (cmake answering like ninja) and a
# stand-in Quorvel (one instance, a later launch handed over to it), but the real setup, the real
# account service and the real Xvfb:
# - the first run shows one line per stage with its figure, and keeps the build's output in a log;
# - a second run while it runs says on which display and service Quorvel runs, hands its launch
#   over and starts nothing: no service, no build, no display;
# - a Quorvel started some other way is found too;
# - a build that fails shows the log's tail and starts nothing.
# Usage: run_script_test.sh REPOSITORY ACCOUNT_SERVICE_PROGRAM
set -uo pipefail
repo=$1
service_program=$2
work=$(mktemp -d)
pids=()
finish() {
  touch "$work/quorvel/quit" 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then return 0; fi
  printf 'FAIL %s\n' "$1"
  failures=$((failures + 1))
}
contains() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }
# Waits for a file to hold a text; the deadline only keeps a hang from holding the run.
await() {
  for _ in $(seq 600); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
services() { pgrep -fc -- "--data $work/home/.local/share/quorvel-account" || true; }
show() { printf -- '--- %s\n' "$1"; cat "$1"; }

# ---- The stand-ins ------------------------------------------------------------------------------
mkdir -p "$work/bin" "$work/quorvel" "$work/home"
cat >"$work/bin/cmake" <<EOF
#!/usr/bin/env bash
# Configures nothing and "builds" by linking the real account service and writing the stand-in
# Quorvel, printing ninja's status lines; QUORVEL_TEST_BUILD_FAILS makes the build fail.
if [ "\$1" != --build ]; then echo "-- Configuring done"; echo "-- Build files have been written to: \$4"; exit 0; fi
dir=\$2
if [ -n "\${QUORVEL_TEST_BUILD_FAILS:-}" ]; then
  echo "[1/3] Building CXX object tools/account-service/account_db.cpp.o"
  echo "account_db.cpp:12: error: 'sqlite3_open' was not declared in this scope"
  echo "ninja: build stopped: subcommand failed."
  exit 1
fi
case "\$*" in
  *quorvel-account-service*)
    mkdir -p "\$dir/tools/account-service"
    ln -sf "$service_program" "\$dir/tools/account-service/quorvel-account-service"
    for n in 1 2 3; do echo "[\$n/3] Building CXX object tools/account-service/step\$n.o"; done ;;
  *)
    mkdir -p "\$dir/src"
    cp "$work/bin/quorvel" "\$dir/src/quorvel"
    for n in 1 2; do echo "[\$n/2] Linking CXX executable step\$n"; done ;;
esac
EOF
cat >"$work/bin/quorvel" <<EOF
#!/usr/bin/env bash
# One instance, on the lock the program itself takes; a later launch hands its arguments over.
mkdir -p "\$HOME/.cache/com.quorvel.desktop"
exec 9>>"\$HOME/.cache/com.quorvel.desktop/instance.lock"
if flock -n 9; then
  # As the real one does: its own lines, and the accessibility bus and its registry asked for on
  # the session bus (the registry says it runs on its standard output).
  echo "Quorvel's own line"
  echo "Quorvel's own warning" >&2
  if [ -n "\${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    a11y=\$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
    dbus-send --bus="\$a11y" --print-reply --dest=org.a11y.atspi.Registry /org/a11y/atspi/registry \\
      org.freedesktop.DBus.Peer.Ping >/dev/null
  fi
  echo "first on display \${DISPLAY:-none}: \$*" >>"$work/quorvel/launches"
  while [ ! -e "$work/quorvel/quit" ]; do sleep 0.1; done
  exit 0
fi
echo "handed over: \$*" >>"$work/quorvel/launches"
EOF
chmod +x "$work/bin/cmake" "$work/bin/quorvel"

port=""
for _ in $(seq 200); do
  candidate=$((20000 + RANDOM % 12000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "FAIL no free port"; exit 1; }

run() {  # run OUTPUT ARGS...: scripts/run as a user with no display
  local out=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u QUORVEL_SIM_HOME \
    -u QUORVEL_ACCOUNT_HOME HOME="$work/home" PATH="$work/bin:$PATH" QUORVEL_BUILD_DIR="$work/build" \
    QUORVEL_ACCOUNT_PORT="$port" "$repo/scripts/run" "$@" >"$out" 2>&1
}

# ---- The first run ------------------------------------------------------------------------------
run "$work/first.out" --autostart &
first=$!
pids+=("$first")
if ! await "$work/quorvel/launches" "first on display"; then
  show "$work/first.out"
  echo "FAIL the first run started no Quorvel"
  exit 1
fi
display=$(sed -n 's/^first on display \([^:]*:[0-9]*\): .*/\1/p' "$work/quorvel/launches")
check "Quorvel runs under the Xvfb the run started, with the run's arguments" \
  grep -qx "first on display :[0-9]*: --autostart" "$work/quorvel/launches"
check "the installing stage, on one line" contains "$work/first.out" "Installing what Quorvel needs (scripts/setup) ..."
check "the account service's build with its figure" contains "$work/first.out" "Building the account service ... 3/3, "
check "the service's start" contains "$work/first.out" "Starting the account service on 127.0.0.1:$port ... listening, "
check "Quorvel's build with its figure" contains "$work/first.out" "Building Quorvel ... 2/2, "
check "the display it starts on" contains "$work/first.out" "Starting Quorvel on display $display ... under Xvfb (1920x1080), "
check "the build's output stays in the log" contains "$work/build/run.log" "[2/3] Building CXX object tools/account-service/step2.o"
check "not on the screen" lacks "$work/first.out" "Building CXX object"
check "one account service" [ "$(services)" = 1 ]
check "the session bus's own lines stay in the log" await "$work/build/run.log" "Activating service name='org.a11y.Bus'"
check "and the registry's" await "$work/build/run.log" "Successfully activated service 'org.a11y.atspi.Registry'"
check "Quorvel's own output is on the screen" contains "$work/first.out" "Quorvel's own line"
check "its own warnings too" contains "$work/first.out" "Quorvel's own warning"
check "and nothing the bus says" lacks "$work/first.out" "dbus-daemon"
check "nor the accessibility bus's start" lacks "$work/first.out" "org.a11y"

# ---- A second run while the first runs ------------------------------------------------------------
log_before=$(stat -c '%s %Y' "$work/build/run.log")
run "$work/second.out" --second
status=$?
check "the second run ends at once, as a success" [ "$status" = 0 ]
check "it says Quorvel already runs" contains "$work/second.out" "Quorvel already runs, started by scripts/run (pid "
named=$(sed -n 's/^Quorvel already runs, started by scripts\/run (pid \([0-9]*\)):$/\1/p' "$work/second.out")
check "and names the running scripts/run" grep -qF "scripts/run" "/proc/${named:-0}/cmdline"
check "on the first run's display" contains "$work/second.out" "  display:       $display (Xvfb, 1920x1080)"
check "with its screenshot command" contains "$work/second.out" "  a screenshot:  DISPLAY=$display import -window root quorvel.png"
check "and its account service" contains "$work/second.out" "  accounts:      http://127.0.0.1:$port (codes printed there"
check "its launch went to the running Quorvel" await "$work/quorvel/launches" "handed over: --second"
check "it says nothing else was started" contains "$work/second.out" "Its window was brought forward; nothing else was started."
check "no second display" lacks "$work/second.out" "Xvfb did not start"
check "no installing nor building" [ "$(stat -c '%s %Y' "$work/build/run.log")" = "$log_before" ]
check "still one account service" [ "$(services)" = 1 ]
[ "$failures" = 0 ] || { show "$work/first.out"; show "$work/second.out"; }

# ---- Quorvel closed: the first run ends and stops what it started -----------------------------------
touch "$work/quorvel/quit"
for _ in $(seq 300); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
wait "$first"
check "the first run ends as Quorvel did" [ "$?" = 0 ]
check "its account service stopped" [ "$(services)" = 0 ]
check "its record of what runs is gone" [ ! -e "$work/home/.cache/quorvel-run/state" ]
rm -f "$work/quorvel/quit" "$work/quorvel/launches"

# ---- A Quorvel started some other way -------------------------------------------------------------
HOME="$work/home" DISPLAY=:0 "$work/bin/quorvel" &
pids+=("$!")
await "$work/quorvel/launches" "first on display" || echo "FAIL the stand-in did not start"
run "$work/outside.out" --third
check "a Quorvel not started by scripts/run is found" contains "$work/outside.out" "Quorvel already runs (not from scripts/run)"
check "and its window brought forward" await "$work/quorvel/launches" "handed over: --third"
check "no account service for it" [ "$(services)" = 0 ]
touch "$work/quorvel/quit"
wait "${pids[-1]}"
rm -f "$work/quorvel/quit"

# ---- A build that fails ---------------------------------------------------------------------------
QUORVEL_TEST_BUILD_FAILS=1 run "$work/failed.out"
status=$?
check "a failed build fails the run" [ "$status" = 1 ]
check "its stage says so" contains "$work/failed.out" "Building the account service ... failed"
check "the log's tail is shown" contains "$work/failed.out" "account_db.cpp:12: error: 'sqlite3_open' was not declared in this scope"
check "with where the whole log is" contains "$work/failed.out" "The last lines of $work/build/run.log:"
check "nothing was started" [ "$(services)" = 0 ]
check "no record of a run is left" [ ! -e "$work/home/.cache/quorvel-run/state" ]
[ "$failures" = 0 ] || show "$work/failed.out"

if [ "$failures" != 0 ]; then
  echo "scripts/run: $failures failed"
  exit 1
fi
echo "scripts/run: every check passed"
