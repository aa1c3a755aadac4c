// node scripts/local-deployment.mjs TEMPLATE OUT PORT
// Writes OUT: the deployment TEMPLATE with its account service (and release mirror) at
// http://127.0.0.1:PORT, the local account service on the PC the build runs on. The public client
// key is made the first time and kept afterwards (a key is public by design; keeping it keeps the
// builds made from this file alike). OUT is written only when it changes, so a build that reads it
// is not redone for nothing.
import { randomInt } from 'node:crypto';
import { existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';

const [template, out, portText] = process.argv.slice(2);
const port = Number(portText);
if (!template || !out || !Number.isInteger(port) || port < 1 || port > 65535) {
  console.error('usage: node scripts/local-deployment.mjs TEMPLATE OUT PORT (1-65535)');
  process.exit(2);
}

const KEY = /^sb_publishable_[A-Za-z0-9]{31}$/;
const previous = existsSync(out) ? readFileSync(out, 'utf8') : '';
let key = '';
try {
  key = JSON.parse(previous).accountService?.publicKey ?? '';
} catch {
  key = '';
}
if (!KEY.test(key)) {
  const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  key = 'sb_publishable_' + Array.from({ length: 31 }, () => letters[randomInt(letters.length)]).join('');
}

const origin = `http://127.0.0.1:${port}`;
const deploy = JSON.parse(readFileSync(template, 'utf8'));
deploy.about =
  `Deployment of a build for one PC: the account service and the release mirror are the local account service ` +
  `(quorvel-account-service) on that PC at ${origin}, built with this public client key. Never use it for a release.`;
deploy.accountService = { ...deploy.accountService, origin, publicKey: key };
deploy.releaseMirrorOrigin = origin;
const text = JSON.stringify(deploy, null, 2) + '\n';
if (text !== previous) {
  writeFileSync(`${out}.new`, text);
  renameSync(`${out}.new`, out);
}
