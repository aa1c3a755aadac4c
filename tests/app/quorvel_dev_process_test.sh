#!/bin/sh
# quorvel-dev process, end to end on a fresh simulated PC: a process started by hand shows in the
# program's list, the program ends it through taskkill.exe, and the table no longer holds it.
set -eu
dev=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export QUORVEL_SIM_HOME="$home/pc"
unset QUORVEL_SIM_MACHINE QUORVEL_SIM_ELEVATED || true

fail() { printf 'FAIL %s\n' "$1"; exit 1; }

pid=$("$dev" process start notepad.exe --memory "40 MiB" --cpu 3)
[ -n "$pid" ] || fail "process start printed no id"
"$dev" process | grep -q "^ *$pid .*notepad.exe" || fail "process does not list $pid"
"$dev" invoke list_processes | grep -q "\"name\":\"notepad.exe\",\"count\":1,\"pids\":\[$pid\]" ||
  fail "list_processes does not show notepad.exe"
[ "$("$dev" invoke kill_processes "{\"pids\":[$pid]}")" = '{"killed":1,"failed":0}' ] || fail "kill_processes"
if "$dev" process | grep -q "notepad.exe"; then fail "notepad.exe still runs"; fi
if "$dev" process end "$pid" 2>/dev/null; then fail "ending a process twice"; fi
echo "quorvel-dev process: 1 passed, 0 failed"
