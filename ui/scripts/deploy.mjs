// The deployment configuration (deploy/quorvel.json, or the file QUORVEL_DEPLOY_CONFIG names),
// read the same way by the interface's build, its browser tests and, in C++, the native build:
// the account service the page signs in with, and the origins its content policy allows.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const DEFAULT_PATH = fileURLToPath(new URL('../../deploy/quorvel.json', import.meta.url));
// An https origin without a path; for a development build, also plain http on this machine's
// loopback (the loopback release server and account-service stand-in).
const ORIGIN = /^(https:\/\/[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]{1,5})?|http:\/\/(127\.0\.0\.1|localhost)(:[0-9]{1,5})?)$/;

export function deployConfigPath() {
  return process.env.QUORVEL_DEPLOY_CONFIG || DEFAULT_PATH;
}

function origin(value, key) {
  if (typeof value !== 'string' || !ORIGIN.test(value)) {
    throw new Error(`deployment configuration: ${key} must be an https origin without a path: ${value}`);
  }
  return value;
}

function text(value, key) {
  if (typeof value !== 'string' || value === '') throw new Error(`deployment configuration: ${key} must be a text`);
  return value;
}

// The public client key is built into the page, where anyone can read it: a secret key (the
// service's own, or a token of its privileged role) must never stand in its place.
function publicClientKey(value) {
  const key = text(value, 'accountService.publicKey');
  let role;
  const parts = key.split('.');
  if (parts.length === 3) {
    try {
      role = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'))?.role;
    } catch {
      role = undefined;
    }
  }
  if (key.startsWith('sb_secret_') || role === 'service_role') {
    throw new Error('deployment configuration: accountService.publicKey must be the public client key, never a secret key');
  }
  return key;
}

export function readDeployConfig(path = deployConfigPath()) {
  const raw = JSON.parse(readFileSync(path, 'utf8'));
  const account = raw.accountService ?? {};
  if (!Array.isArray(raw.imageOrigins) || raw.imageOrigins.length !== 2) {
    throw new Error('deployment configuration: imageOrigins must list two origins');
  }
  return {
    accountOrigin: origin(account.origin, 'accountService.origin'),
    accountPublicKey: publicClientKey(account.publicKey),
    accountFunction: text(account.accountFunction, 'accountService.accountFunction'),
    releaseMirrorOrigin: origin(raw.releaseMirrorOrigin, 'releaseMirrorOrigin'),
    imageOrigins: raw.imageOrigins.map((o) => origin(o, 'imageOrigins')),
    updaterPublicKey: text(raw.updaterPublicKey, 'updaterPublicKey'),
  };
}

// The web view's content policy: eight directives in this order, joined by "; ". The IPC
// origin is whatever carries the bridge (a test server's own origin).
export function contentPolicy(ipcOrigin, config = readDeployConfig()) {
  // The account service's WebSocket origin: wss beside https, ws beside loopback http.
  const accountSocket = config.accountOrigin.startsWith('http://')
    ? `ws://${config.accountOrigin.slice('http://'.length)}`
    : `wss://${config.accountOrigin.slice('https://'.length)}`;
  return [
    `default-src 'self' ipc: ${ipcOrigin}`,
    `connect-src 'self' ipc: ${ipcOrigin} ${config.accountOrigin} ${accountSocket}`,
    `img-src 'self' data: ${config.imageOrigins.join(' ')}`,
    `style-src 'self' 'unsafe-inline'`,
    `object-src 'none'`,
    `base-uri 'none'`,
    `form-action 'none'`,
    `frame-src 'none'`,
  ].join('; ');
}
