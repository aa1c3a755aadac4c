#!/bin/sh
# A game session on the default simulated PC, end to end with the whole application running
# (quorvel-dev serve, real time): a game started by hand begins a session within a tick
# (processes frozen and throttled, the power plan switched, the capture running), its end stores
# a summary with frame figures that list_sessions shows; a kill -9 of the application in the
# middle of a session and a new start leave the PC exactly as before the session.
set -eu
dev=$1
home=$(mktemp -d)
serve_pid=""
cleanup() {
  if [ -n "$serve_pid" ]; then kill -9 "$serve_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
export QUORVEL_SIM_HOME="$home/pc"
unset QUORVEL_SIM_MACHINE QUORVEL_SIM_ELEVATED || true
balanced=381b4222-f694-41f0-9685-ff5bb260df2e
state="$QUORVEL_SIM_HOME/drives/c/Users/Jogador/AppData/Roaming/com.quorvel.desktop/quorvel-state.json"

fail() { printf 'FAIL %s\n' "$1"; exit 1; }
active_plan() { sed -n 's/^ *"active": "\([^"]*\)".*/\1/p' "$QUORVEL_SIM_HOME/power.json"; }
changed() { "$dev" process | grep -cE " (suspended|efficiency)" || true; }
serve() {
  "$dev" serve >"$home/serve.log" 2>&1 &
  serve_pid=$!
  for _ in $(seq 50); do grep -q "quorvel-dev serve" "$home/serve.log" && return 0; sleep 0.1; done
  fail "serve did not start"
}
# Waits up to $1 seconds for the command in the other arguments to succeed.
wait_for() {
  limit=$1
  shift
  for _ in $(seq $((limit * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}
boosted() { [ "$(changed)" -gt 0 ] && [ "$(active_plan)" != "$balanced" ]; }
restored() { [ "$(changed)" -eq 0 ] && [ "$(active_plan)" = "$balanced" ]; }
no_frozen_recorded() { grep -q '"pending_resume": \[\]' "$state"; }
no_plan_recorded() { ! grep -q "session:power_plan" "$state"; }
summary_stored() { "$dev" invoke list_sessions | grep -q '"fps":{"frames"'; }

"$dev" invoke update_settings '{"settings":{"autoBoost":true,"sessionFreeze":true,"sessionPower":true}}' >/dev/null
[ "$(changed)" -eq 0 ] || fail "the fresh PC already has changed processes"

# A session that ends when its game does.
serve
game=$("$dev" process start cs2.exe --memory "3.2 GiB" --cpu 240)
wait_for 7 boosted || fail "no session began within a tick of the game's start"
"$dev" process | grep -q "OneDrive.exe .*suspended" || fail "OneDrive.exe is not frozen"
grep -q '"pid": 5520' "$state" || fail "the frozen process is not recorded in the state file"
sleep 8  # more than the capture's warm-up
"$dev" process end "$game" >/dev/null
wait_for 8 restored || fail "the session's end did not undo it"
wait_for 3 summary_stored || fail "list_sessions shows no summary with frame figures"
"$dev" invoke list_sessions | grep -q '"game":"Counter-Strike 2"' || fail "the summary names another game"
"$dev" invoke list_sessions | grep -q '"low1Fps":[0-9]' || fail "the summary has no 1% low"

# A session whose application is killed, then started again.
game=$("$dev" process start cs2.exe)
wait_for 7 boosted || fail "no second session"
kill -9 "$serve_pid"
wait "$serve_pid" 2>/dev/null || true
serve_pid=""
boosted || fail "the kill undid the session by itself"
"$dev" process end "$game" >/dev/null
serve
wait_for 3 restored || fail "the new start did not undo the killed session"
# The start-up resumes and restores first and saves its records after: the file is waited for.
wait_for 10 no_frozen_recorded || fail "the state file still lists frozen processes"
wait_for 10 no_plan_recorded || fail "the state file still holds the plan record"
echo "quorvel-dev session: 1 passed, 0 failed"
