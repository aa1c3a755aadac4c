// Libraries planted beside the programs: copies of quorvel.exe and quorvel-dev.exe in a folder
// of their own, beside libraries named as the system libraries that are not KnownDLLs (pdh,
// powrprof, dxgi, iphlpapi, bcrypt, winhttp), each of which leaves a marker when it is loaded.
// Neither the elevated instance nor a command that uses those libraries loads one: they come
// from the system folder alone. (Wine's loader searches as Windows' does.)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { copyFile, mkdir, readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { build, devExe, quorvelExe, windowsPc } from './windows-pc.mjs';

const PLANTED = ['pdh', 'powrprof', 'dxgi', 'iphlpapi', 'bcrypt', 'winhttp'];
const FOLDER = 'C:\\portatil\\Quorvel';

const hex = (payload) => Buffer.from(JSON.stringify(payload), 'utf8').toString('hex');

let pc;
let folder;

before(async () => {
  if (!build) return;
  pc = await windowsPc();
  folder = pc.unixPath(FOLDER);
  await mkdir(folder, { recursive: true });
  await copyFile(quorvelExe, join(folder, 'quorvel.exe'));
  await copyFile(devExe, join(folder, 'quorvel-dev.exe'));
  for (const name of PLANTED) {
    await copyFile(join(build, 'tests', 'windows', 'planted', `${name}.dll`), join(folder, `${name}.dll`));
  }
});

after(async () => {
  await pc?.close();
});

const markers = async () => (await readdir(folder)).filter((name) => name.endsWith('.loaded')).sort();

test('the elevated instance loads no library planted beside it', { skip: !build }, async () => {
  const { temp } = await pc.folders();
  const resultFile = `${temp}\\quorvel-elev-9-1.txt`;
  const r = await pc.run(`${FOLDER}\\quorvel.exe`, ['--quorvel-elevated', hex({ ops: [], result_file: resultFile })]);
  assert.deepEqual(await markers(), [], 'a planted library was loaded');
  assert.equal(r.code, 0, r.stderr);
  const unix = pc.unixPath(resultFile);
  assert.equal(existsSync(unix) ? await readFile(unix, 'utf8') : null, 'ok\n');
});

test('commands that use those libraries take them from the system folder', { skip: !build }, async () => {
  // The live metrics read the performance counters (pdh), the system information the power
  // information (powrprof), the network status the adapters (iphlpapi); the hardware report
  // lists the graphics adapters (dxgi).
  for (const command of ['get_metrics', 'get_system_info', 'net_status', 'get_hardware']) {
    const r = await pc.run(`${FOLDER}\\quorvel-dev.exe`, ['invoke', command]);
    assert.deepEqual(await markers(), [], `${command}: a planted library was loaded`);
    assert.equal(r.code, 0, `${command}: ${r.stderr}`);
  }
});
