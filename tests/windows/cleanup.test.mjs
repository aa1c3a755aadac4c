// Cleanup through quorvel-dev.exe invoke on Wine's real folders: old files in the user's Temp
// folder (and crash dumps) are counted and deleted, young ones stay, and so does everything a
// junction inside Temp points at. Wine 8 makes no junction (cmd's "mklink /J" fails and
// CreateSymbolicLinkW answers success without making anything); it shows a Unix symbolic link
// in the prefix as the reparse point a junction is, so that is what stands for one here.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, symlink, utimes, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { build, windowsPc } from './windows-pc.mjs';

const DAY = 24 * 60 * 60;

let pc;
let folders;

/** A file of `bytes` bytes under drive C:, last written `ageDays` days ago; its Linux path. */
async function file(windowsPath, bytes, ageDays) {
  const path = pc.unixPath(windowsPath);
  await mkdir(dirname(path), { recursive: true });
  await writeFile(path, Buffer.alloc(bytes, 0x61));
  const when = Date.now() / 1000 - ageDays * DAY;
  await utimes(path, when, when);
  return path;
}

before(async () => {
  if (!build) return;
  pc = await windowsPc();
  folders = await pc.folders();
});

after(async () => {
  await pc?.close();
});

test('old files in Temp and the crash dumps are counted and deleted; young ones and a junction target stay', { skip: !build }, async () => {
  const { temp, localAppData } = folders;
  const old = [
    await file(`${temp}\\instalador-velho.tmp`, 1000, 3),
    await file(`${temp}\\pasta\\log-antigo.txt`, 500, 2),
    await file(`${localAppData}\\CrashDumps\\jogo.exe.4242.dmp`, 4096, 10),
  ];
  const young = await file(`${temp}\\recente.tmp`, 300, 0.1);
  // The junction's target lies outside Temp and is old: it must be neither counted nor touched.
  const kept = await file('C:\\guardado\\importante.txt', 700, 30);
  await symlink(dirname(kept), join(pc.unixPath(temp), 'atalho'));

  const scan = Object.fromEntries((await pc.invoke('scan_cleanup')).map((c) => [c.id, c]));
  assert.deepEqual([scan.temp.path, scan.temp.files, scan.temp.size], [`${temp}\\`, 2, 1500]);
  assert.deepEqual([scan.crash_dumps.files, scan.crash_dumps.size], [1, 4096]);

  assert.deepEqual(await pc.invoke('run_cleanup', { ids: ['temp', 'crash_dumps'] }), { freed: 5596, deleted: 3, skipped: 0 });
  for (const path of old) assert.equal(existsSync(path), false, path);
  assert.equal(existsSync(young), true, 'the young file stays');
  assert.equal(existsSync(kept), true, 'what the junction points at stays');
  assert.equal(existsSync(join(pc.unixPath(temp), 'atalho')), true, 'the junction itself stays');

  const again = Object.fromEntries((await pc.invoke('scan_cleanup')).map((c) => [c.id, c]));
  assert.deepEqual([again.temp.files, again.crash_dumps.files], [0, 0]);
});
