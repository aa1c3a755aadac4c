#!/bin/sh
# quorvel-dev invoke, end to end on a fresh simulated PC: the settings commands through the
# real dispatcher, what they leave in the registry and the state file, a rejection, and the game
# commands on the game index that invoke builds first.
set -eu
dev=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export QUORVEL_SIM_HOME="$home/pc"
unset QUORVEL_SIM_MACHINE QUORVEL_SIM_ELEVATED || true

check() {  # name, actual, expected
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  got:      %s\n  expected: %s\n' "$1" "$2" "$3"
    exit 1
  fi
}

defaults='{"autoBoost":false,"sessionEfficiency":true,"sessionFreeze":false,"freezeList":["OneDrive.exe","Dropbox.exe","GoogleDriveFS.exe","ms-teams.exe","Teams.exe","slack.exe","CCXProcess.exe","AdobeCollabSync.exe"],"sessionTrim":true,"sessionPower":false,"sessionWifi":true,"startWithWindows":false,"startMinimized":true,"closeToTray":true}'
check "get_settings on a fresh PC" "$("$dev" invoke get_settings)" "$defaults"

changed='{"autoBoost":true,"sessionEfficiency":true,"sessionFreeze":false,"freezeList":[],"sessionTrim":true,"sessionPower":false,"sessionWifi":true,"startWithWindows":true,"startMinimized":true,"closeToTray":true}'
check "update_settings" "$("$dev" invoke update_settings '{"settings":{"autoBoost":true,"freezeList":[],"startWithWindows":true}}')" "$changed"
check "get_settings after the update" "$("$dev" invoke get_settings)" "$changed"
check "the Run value" "$("$dev" reg get 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' Quorvel)" \
  '{"type":"sz","data":"\"C:\\Program Files\\Quorvel\\quorvel.exe\" --autostart"}'
state=$("$dev" machine path 'C:\Users\Jogador\AppData\Roaming\com.quorvel.desktop\quorvel-state.json')
grep -q '^    "autoBoost": true,$' "$state" || { echo "FAIL state file:"; cat "$state"; exit 1; }

status=0
err=$("$dev" invoke update_settings '{"settings":{"autoBoost":"sim"}}' 2>&1 >/dev/null) || status=$?
check "a rejected call's exit code" "$status" 1
check "a rejected call's text" "$err" 'invalid args `settings` for command `update_settings`: invalid type: string "sim", expected a boolean'

# The game index is built before the command runs, as the warm-up would have built it.
ids=$("$dev" invoke list_games '{"refresh":false}' | grep -o '"id":"[^"]*"' | head -4 | tr '\n' ' ')
check "list_games without a new search" "$ids" '"id":"steam:1172470" "id":"quorvel:cod" "id":"steam:730" "id":"steam:570" '
check "launch_game" "$("$dev" invoke launch_game '{"id":"steam:730"}')" null
grep -q '"steam://rungameid/730"' "$QUORVEL_SIM_HOME/shell-log.json" || { echo "FAIL the shell was not asked"; exit 1; }
"$dev" games | grep -q '"launchTarget": "steam://rungameid/570"' || { echo "FAIL quorvel-dev games"; exit 1; }

# A profile applied to the game's real file, a hand edit seen as drift, and revert byte for byte.
video=$("$dev" machine path 'C:\Program Files (x86)\Steam\userdata\160118028\570\local\cfg\video.txt')
cp "$video" "$home/video.before"
check "apply_game_optimization" "$("$dev" invoke apply_game_optimization '{"id":"steam:570","fpsCap":null}')" 1
grep -q '"setting.mat_vsync"		"0"' "$video" || { echo "FAIL the file was not edited"; exit 1; }
sed -i 's/"setting.r_ssao"		"0"/"setting.r_ssao"		"1"/' "$video"
check "list_game_drift" "$("$dev" invoke list_game_drift)" \
  '[{"gameId":"steam:570","game":"Dota 2","labels":["Oclusão de ambiente"],"dismissed":false}]'
check "revert_game_optimization" "$("$dev" invoke revert_game_optimization '{"id":"steam:570"}')" null
cmp -s "$video" "$home/video.before" || { echo "FAIL revert did not restore the file"; exit 1; }
check "get_latency_context" "$("$dev" invoke get_latency_context)" \
  '{"monitor":"LG ULTRAGEAR 27GL850","refreshHz":60,"vrr":"yes","gpuVendor":"NVIDIA"}'

echo "quorvel-dev invoke: 1 passed, 0 failed"
