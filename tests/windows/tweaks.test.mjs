// The tweaks through quorvel-dev.exe invoke on Wine's registry: each registry tweak applied and
// reverted gives every prior value back (a DWORD, a value of another type, a value that was
// absent), as reg.exe reads them, and the undo record is in the state file under %APPDATA%.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { build, windowsPc } from './windows-pc.mjs';

const GAME_MODE = ['HKCU\\Software\\Microsoft\\GameBar', 'AutoGameModeEnabled'];
const GAME_DVR = ['HKCU\\System\\GameConfigStore', 'GameDVR_Enabled'];
const APP_CAPTURE = ['HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR', 'AppCaptureEnabled'];
const TRANSPARENCY = ['HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize', 'EnableTransparency'];
const BACKGROUND_APPS = ['HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications', 'GlobalUserDisabled'];
const BACKGROUND_SEARCH = ['HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Search', 'BackgroundAppGlobalToggle'];
const HWSCH = ['HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers', 'HwSchMode'];

const dword = (data) => ({ type: 'dword', data });

// Each tweak, the values it sets, what the PC held before (null: absent) and what it holds applied.
const tweaks = [
  { id: 'game_mode', values: [[GAME_MODE, dword(0), dword(1)]] },
  {
    id: 'game_dvr_off',
    values: [
      [GAME_DVR, dword(1), dword(0)],
      [APP_CAPTURE, { type: 'sz', data: '1' }, dword(0)],
    ],
  },
  { id: 'transparency_off', values: [[TRANSPARENCY, dword(7), dword(0)]] },
  {
    id: 'background_apps_off',
    values: [
      [BACKGROUND_APPS, dword(0), dword(1)],
      [BACKGROUND_SEARCH, null, dword(0)],
    ],
  },
  // Machine-wide: Wine runs the program with administrator rights, so its own process writes it.
  { id: 'hags', values: [[HWSCH, null, dword(2)]] },
];

let pc;
let stateFile;

before(async () => {
  if (!build) return;
  pc = await windowsPc();
  const regTypes = { dword: 'REG_DWORD', sz: 'REG_SZ' };
  for (const { values } of tweaks) {
    for (const [[key, name], prior] of values) {
      if (prior) await pc.regAdd(key, name, regTypes[prior.type], prior.data);
    }
  }
  stateFile = pc.unixPath(`${(await pc.folders()).appData}\\com.quorvel.desktop\\quorvel-state.json`);
});

after(async () => {
  await pc?.close();
});

const values = async (tweak) => Promise.all(tweak.values.map(([[key, name]]) => pc.reg(key, name)));
const backups = async () => JSON.parse(await readFile(stateFile, 'utf8')).backups;

test('each registry tweak changes the registry and its revert gives every prior value back', { skip: !build }, async () => {
  for (const tweak of tweaks) {
    const prior = tweak.values.map(([, before]) => before);
    const applied = tweak.values.map(([, , after]) => after);
    assert.deepEqual(await values(tweak), prior, `${tweak.id}: the prior values`);

    const status = await pc.invoke('apply_tweak', { id: tweak.id });
    assert.equal(status.applied, true, tweak.id);
    assert.equal(status.appliedByQuorvel, true, tweak.id);
    assert.deepEqual(await values(tweak), applied, `${tweak.id}: applied`);
    assert.deepEqual((await backups())[tweak.id]?.data, prior, `${tweak.id}: the undo record holds the prior values`);
  }

  // Reverted in the opposite order, each from its own record.
  for (const tweak of [...tweaks].reverse()) {
    const status = await pc.invoke('revert_tweak', { id: tweak.id });
    assert.equal(status.appliedByQuorvel, false, tweak.id);
    assert.deepEqual(await values(tweak), tweak.values.map(([, before]) => before), `${tweak.id}: reverted`);
    assert.equal((await backups())[tweak.id], undefined, `${tweak.id}: the record is gone`);
  }
});

test('the tweak list answers from this PC', { skip: !build }, async () => {
  const list = await pc.invoke('list_tweaks');
  const byId = Object.fromEntries(list.map((t) => [t.id, t]));
  assert.equal(list.length, 11);
  for (const { id } of tweaks) assert.equal(byId[id].available, true, id);
  // Wine has no powercfg.exe: the power plan and the Wi-Fi setting can't be read.
  assert.equal(byId.power_plan.applied, false);
  assert.match(byId.power_plan.note, /^Não foi possível executar o powercfg: /);
  assert.deepEqual([byId.wifi_power_max.available, byId.wifi_power_max.note], [false, 'Não foi possível ler o ajuste de energia do Wi-Fi.']);
});
