#!/bin/sh
# quorvel-release-server keygen and publish: a key pair made on the spot, a release that
# minisign itself verifies with the public key, and the manifest that offers it.
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() { printf 'FAIL %s\n' "$1"; exit 1; }

key=$("$tool" keygen "$dir/key")
[ "$(printf '%s' "$key" | base64 -d)" = "$(cat "$dir/key/update.pub")" ] || fail "the printed key is the public-key file in Base64"
[ "$(stat -c %a "$dir/key/update.key")" = 600 ] || fail "only its owner reads the secret key"

printf 'MZ instalador' > "$dir/setup.exe"
manifest=$("$tool" publish "$dir/key" "$dir/out" 0.9.2 https://r.test/releases/ --installer "$dir/setup.exe" --notes 'Correções')
cmp -s "$dir/setup.exe" "$dir/out/quorvel-0.9.2-setup.exe" || fail "the installer is published as it was given"
minisign -V -q -p "$dir/key/update.pub" -m "$dir/out/quorvel-0.9.2-setup.exe" || fail "minisign verifies the release"
[ "$manifest" = "$(cat "$dir/out/latest.json")" ] || fail "the manifest printed is the one written"
printf '%s' "$manifest" | grep -q '"url": "https://r.test/releases/quorvel-0.9.2-setup.exe"' || fail "the manifest's address"
printf '%s' "$manifest" | grep -q '"notes": "Correções"' || fail "the manifest's notes"
signature=$(printf '%s' "$manifest" | sed -n 's/.*"signature": "\(.*\)".*/\1/p')
[ "$(printf '%s' "$signature" | base64 -d)" = "$(cat "$dir/out/quorvel-0.9.2-setup.exe.minisig")" ] ||
  fail "the manifest carries the signature file in Base64"

status=0
"$tool" publish "$dir/key" "$dir/out" '../0.9.3' https://r.test/releases/ 2>/dev/null || status=$?
[ "$status" = 1 ] || fail "a version that is not a plain version text is refused"

echo "quorvel-release-server: 1 passed, 0 failed"
