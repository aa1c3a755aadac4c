// The local account service (tools/account-service) for the interface's tests: started on a
// free loopback port with a data folder of its own, and its e-mail outbox read back. The
// service's program comes from QUORVEL_ACCOUNT_SERVICE (ctest and scripts/test set it to the
// native build's quorvel-account-service). The official client needs a WebSocket class on
// Node 20 even when no realtime channel opens: run such tests with
// NODE_OPTIONS=--experimental-websocket.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export const accountServiceProgram = process.env.QUORVEL_ACCOUNT_SERVICE;

/**
 * @param {{ args?: string[], dataDir?: string }} [options] extra arguments (for example
 *   ['--access-ttl', '5']); a data folder to use (else a new one, removed at stop()).
 */
export async function startAccountService(options = {}) {
  if (!accountServiceProgram) throw new Error('QUORVEL_ACCOUNT_SERVICE names no program');
  const dataDir = options.dataDir ?? (await mkdtemp(join(tmpdir(), 'quorvel-account-')));
  // No e-mail interval by default: tests ask for codes back to back.
  const args = ['--data', dataDir, '--port', '0', '--no-release', '--email-interval', '0', ...(options.args ?? [])];
  const child = spawn(accountServiceProgram, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const lines = createInterface({ input: child.stdout });
  const log = [];
  let late;
  const origin = await new Promise((resolve, reject) => {
    lines.on('line', (line) => {
      log.push(line);
      const found = line.match(/^quorvel-account-service: (http:\/\/127\.0\.0\.1:\d+)$/);
      if (found) resolve(found[1]);
    });
    child.once('exit', (code) => reject(new Error(`the account service ended (${code}) before it listened`)));
    late = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('the account service did not listen within 10 s'));
    }, 10_000);
  }).finally(() => clearTimeout(late));
  const publicKey = (await readFile(join(dataDir, 'public-key'), 'utf8')).trim();

  /** Every e-mail sent so far (to one address when given), oldest first. */
  async function mails(to) {
    let text = '';
    try {
      text = await readFile(join(dataDir, 'outbox.jsonl'), 'utf8');
    } catch {
      return [];
    }
    const all = text.split('\n').filter(Boolean).map((l) => JSON.parse(l));
    return to === undefined ? all : all.filter((m) => m.to === to.trim().toLowerCase());
  }

  return {
    origin,
    publicKey,
    dataDir,
    deployFile: join(dataDir, 'quorvel.json'),
    /** What the service printed, one line each. */
    log,
    mails,
    /** The code of the last e-mail to `to` ("signup" or "recovery"). */
    async lastCode(to, kind = 'signup') {
      const found = (await mails(to)).filter((m) => m.kind === kind).at(-1);
      if (!found) throw new Error(`no ${kind} e-mail to ${to}`);
      return found.code;
    },
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      // A service that does not end on the request is ended for good.
      const hard = setTimeout(() => child.kill('SIGKILL'), 5_000);
      await exited;
      clearTimeout(hard);
      if (!options.dataDir) await rm(dataDir, { recursive: true, force: true });
    },
  };
}
