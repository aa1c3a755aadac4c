// The processes page's commands on Wine's real processes, through quorvel-dev.exe serve (whose
// process table lives from one call to the next, as the page's does): a program the test
// started is listed and ended; a pid whose process has ended is left alone, and so is one that
// another process took after the list was made.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { build, windowsPc } from './windows-pc.mjs';

const taker = build && join(build, 'tests', 'windows', 'quorvel_pid_taker.exe');
const PING = ['C:\\windows\\system32\\ping.exe', '-n', '60', '127.0.0.1'];

let pc;
let app;

before(async () => {
  if (!build) return;
  pc = await windowsPc();
  app = await pc.serve();
});

after(async () => {
  await app?.close();
  await pc?.close();
});

/** The pids list_processes shows for ping.exe. */
async function listedPings() {
  const listed = await app.call('list_processes');
  assert.equal(listed.ok, true, listed.error);
  return listed.value.filter((g) => g.name.toLowerCase() === 'ping.exe').flatMap((g) => g.pids);
}

const ended = (child) => new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));

test('a program the test started is listed and ended; a pid whose process changed is left alone', { skip: !build }, async () => {
  // Listed, then ended through taskkill.exe as the page asks.
  const first = pc.start(PING[0], PING.slice(1));
  let pids = [];
  for (let i = 0; i < 50 && pids.length === 0; i++) {
    pids = await listedPings();
    if (pids.length === 0) await new Promise((r) => setTimeout(r, 200));
  }
  assert.equal(pids.length, 1, 'ping.exe is listed once');
  const [pid] = pids;
  assert.deepEqual((await app.call('kill_processes', { pids: [pid] })).value, { killed: 1, failed: 0 });
  await ended(first);
  assert.deepEqual(await listedPings(), []);

  // The same pid again: nothing runs under it, and it is counted neither way.
  assert.deepEqual((await app.call('kill_processes', { pids: [pid] })).value, { killed: 0, failed: 0 });

  // Listed, ended behind the program's back, and its pid taken by a new ping.exe: the list the
  // page showed names another process, which is left running.
  const second = pc.start(PING[0], PING.slice(1));
  let listed = [];
  for (let i = 0; i < 50 && listed.length === 0; i++) {
    listed = await listedPings();
    if (listed.length === 0) await new Promise((r) => setTimeout(r, 200));
  }
  assert.equal(listed.length, 1);
  second.kill('SIGKILL');
  await ended(second);
  assert.equal(await pc.runWithoutOutput(taker, [String(listed[0]), ...PING]), 0, 'the pid was taken over');
  assert.deepEqual((await app.call('kill_processes', { pids: listed })).value, { killed: 0, failed: 0 });
  assert.deepEqual(await listedPings(), listed, 'the new ping.exe still runs under the old pid');
});
