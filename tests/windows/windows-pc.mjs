// A Windows PC for the end-to-end checks of the Windows executables: a Wine prefix of its own,
// fresh for each test file (scripts/wine-prefix: a copy of the prefix scripts/test-windows made
// for this run), headless, with its wine server ended and its folder removed at the end. What
// the programs change is read back with Wine's own tools (reg.exe, tasklist.exe, cmd.exe) or
// from the prefix's files, never with the program's own code.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const WINE = '/usr/lib/wine/wine64';
export const WINESERVER = '/usr/lib/wine/wineserver';

/** The Windows build folder (ctest sets QUORVEL_WINDOWS_BUILD); without it the checks are skipped. */
export const build = process.env.QUORVEL_WINDOWS_BUILD;
export const quorvelExe = build && join(build, 'src', 'quorvel.exe');
export const devExe = build && join(build, 'tools', 'quorvel-dev', 'quorvel-dev.exe');

const winePrefixScript = fileURLToPath(new URL('../../scripts/wine-prefix', import.meta.url));

/** Runs a program to its end: { code, stdout, stderr } (texts), never throwing on its exit code. */
export function runProgram(program, args, { env, input, timeout = 120_000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = execFile(program, args, { env, timeout, maxBuffer: 64 << 20, encoding: 'buffer' }, (error, stdout, stderr) => {
      if (error && typeof error.code !== 'number') {
        reject(new Error(`${program} ${args.join(' ')}: ${error.message}\n${stderr}`));
        return;
      }
      resolve({ code: error ? error.code : 0, stdout: stdout.toString('utf8'), stderr: stderr.toString('utf8') });
    });
    if (input !== undefined) child.stdin.end(input);
  });
}

/** Windows' text output without its carriage returns. */
const lines = (text) => text.replace(/\r/g, '').split('\n');

/**
 * reg.exe's answer for one value: { type: 'dword', data: 42 } (REG_DWORD), { type: 'sz', data }
 * (REG_SZ), { type: 'binary', data: [bytes] } (REG_BINARY); null when the value or its key is
 * absent.
 */
function parseRegQuery(stdout, name) {
  for (const line of lines(stdout)) {
    const m = line.match(/^\s+(.*?)\s{4}(REG_[A-Z_]+)\s{4}(.*)$/) ?? line.match(/^\s+(.*?)\s{4}(REG_[A-Z_]+)$/);
    if (!m || m[1].toLowerCase() !== name.toLowerCase()) continue;
    const [, , type, data = ''] = m;
    if (type === 'REG_DWORD') return { type: 'dword', data: Number.parseInt(data, 16) };
    if (type === 'REG_SZ') return { type: 'sz', data };
    if (type === 'REG_BINARY') return { type: 'binary', data: (data.match(/../g) ?? []).map((b) => Number.parseInt(b, 16)) };
    return { type, data };
  }
  return null;
}

export async function windowsPc() {
  const prefix = await mkdtemp(join(tmpdir(), 'quorvel-wine-e2e-'));
  const env = { ...process.env, WINEPREFIX: prefix, WINEDEBUG: '-all' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const made = await runProgram(winePrefixScript, [prefix], { env, timeout: 180_000 });
  assert.equal(made.code, 0, `wine-prefix: ${made.stderr}`);
  // One wine server (and one set of Wine's own services) for every program of the test file,
  // instead of a new one whenever the last program has ended.
  // Both the server and Wine's services (which the first program starts) would keep a caller's
  // output pipes open for as long as they run: started here without pipes.
  const started = (program, args) =>
    new Promise((resolve) => spawn(program, args, { env, stdio: 'ignore' }).on('exit', resolve));
  assert.equal(await started(WINESERVER, ['-p']), 0, 'wineserver -p');
  await started(WINE, ['cmd.exe', '/c', 'exit']);

  /** A Windows program (its Windows or Linux path) under this prefix's Wine. */
  const run = (program, args = [], options = {}) => runProgram(WINE, [program, ...args], { env, ...options });

  /** One environment variable of the prefix's user, as cmd.exe expands it. */
  const expand = async (name) => lines((await run('cmd.exe', ['/c', `echo %${name}%`])).stdout)[0];

  const pc = {
    prefix,
    env,
    run,

    /** quorvel-dev.exe with its arguments: { code, stdout, stderr }. */
    dev: (...args) => run(devExe, args),

    /** quorvel-dev.exe invoke: the answer as JSON; a rejection fails with its text. */
    async invoke(command, args) {
      const r = await run(devExe, ['invoke', command, ...(args === undefined ? [] : [JSON.stringify(args)])]);
      assert.equal(r.code, 0, `invoke ${command} was rejected: ${r.stderr}`);
      return JSON.parse(r.stdout);
    },

    /** quorvel-dev.exe invoke expecting a rejection: its text. */
    async rejection(command, args) {
      const r = await run(devExe, ['invoke', command, ...(args === undefined ? [] : [JSON.stringify(args)])]);
      assert.equal(r.code, 1, `invoke ${command} answered ${r.stdout} ${r.stderr}`);
      return r.stderr.replace(/\r?\n$/, '');
    },

    /** One registry value as reg.exe reads it, or null. */
    async reg(key, name) {
      const r = await run('reg.exe', ['query', key, '/v', name]);
      return r.code === 0 ? parseRegQuery(r.stdout, name) : null;
    },

    /** reg.exe add: type REG_DWORD, REG_SZ or REG_BINARY; data as reg.exe takes it. */
    async regAdd(key, name, type, data) {
      const r = await run('reg.exe', ['add', key, '/v', name, '/t', type, '/d', String(data), '/f']);
      assert.equal(r.code, 0, `reg add ${key} ${name}: ${r.stdout}${r.stderr}`);
    },

    /** The path in the prefix of a path on drive C:, as Wine maps it. */
    unixPath(windowsPath) {
      const m = windowsPath.match(/^[cC]:\\(.*)$/);
      assert.ok(m, `not a path on C: ${windowsPath}`);
      return join(prefix, 'drive_c', ...m[1].split('\\').filter(Boolean));
    },

    /** The user's folders: { temp, appData, localAppData, profile } in Windows form. */
    async folders() {
      return {
        temp: await expand('TEMP'),
        appData: await expand('APPDATA'),
        localAppData: await expand('LOCALAPPDATA'),
        profile: await expand('USERPROFILE'),
      };
    },

    /**
     * quorvel-dev.exe serve on this PC: { url, call(cmd, args), close() }. `call` sends one
     * command through the page's bridge (with this run's token) and answers its reply
     * ({ ok, value } or { ok: false, error }).
     */
    async serve() {
      const server = spawn(WINE, [devExe, 'serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
      const url = await new Promise((resolve, reject) => {
        let text = '';
        server.stdout.on('data', (chunk) => {
          text += chunk;
          const found = text.match(/http:\/\/127\.0\.0\.1:\d+\/\?quorvel-bridge-token=[0-9a-f]+/);
          if (found) resolve(found[0]);
        });
        server.once('exit', () => reject(new Error('quorvel-dev.exe serve ended before it listened')));
      });
      const { origin, searchParams } = new URL(url);
      const token = searchParams.get('quorvel-bridge-token');
      return {
        url,
        async call(cmd, args = {}) {
          const reply = await fetch(`${origin}/bridge/request`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'X-Quorvel-Token': token },
            body: JSON.stringify({ kind: 'invoke', cmd, args }),
          });
          assert.equal(reply.status, 200, `${cmd}: HTTP ${reply.status}`);
          return reply.json();
        },
        close: () => new Promise((resolve) => (server.exitCode !== null ? resolve() : (server.once('exit', resolve), server.kill()))),
      };
    },

    /**
     * Runs a Windows program without output pipes and answers its exit code: for one that starts
     * another program, which would keep the pipes (and so the wait) open for as long as it runs.
     */
    runWithoutOutput: (program, args = []) =>
      new Promise((resolve) => spawn(WINE, [program, ...args], { env, stdio: 'ignore' }).on('exit', resolve)),

    /** Starts a Windows program without waiting for it; end it with `.kill()` or let it end. */
    start(program, args = []) {
      return spawn(WINE, [program, ...args], { env, stdio: 'ignore' });
    },

    /** Ends the prefix's Wine (every program still running in it) and removes the prefix. */
    async close() {
      await runProgram(WINESERVER, ['-k'], { env, timeout: 30_000 }).catch(() => {});
      await rm(prefix, { recursive: true, force: true });
    },
  };
  return pc;
}
