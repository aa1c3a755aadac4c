// The games through quorvel-dev.exe invoke on a Steam library laid out in Wine's prefix: Steam's
// own registry value, its library list with a second library, a game's manifest and folder, and
// the game's configuration file (Windows line ends), which an optimization edits and its revert
// gives back byte for byte.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { dirname } from 'node:path';
import { build, windowsPc } from './windows-pc.mjs';

const STEAM = 'C:\\Program Files (x86)\\Steam';
const LIBRARY = 'C:\\SteamLibrary';
const GAME = `${LIBRARY}\\steamapps\\common\\dota 2 beta`;
const CONFIG = `${STEAM}\\userdata\\160118028\\570\\local\\cfg\\video.txt`;

// Dota 2's files as the simulated PC has them, with Windows' line ends.
const simulated = JSON.parse(readFileSync(new URL('../../machines/default.json', import.meta.url), 'utf8')).files;
const crlf = (text) => text.replace(/\r?\n/g, '\r\n');
const vdfPath = (path) => path.replace(/\\/g, '\\\\');

let pc;

async function put(windowsPath, text) {
  const path = pc.unixPath(windowsPath);
  await mkdir(dirname(path), { recursive: true });
  await writeFile(path, text);
}

before(async () => {
  if (!build) return;
  pc = await windowsPc();
  // Steam writes its own path in lower case with forward slashes.
  await pc.regAdd('HKCU\\Software\\Valve\\Steam', 'SteamPath', 'REG_SZ', 'c:/program files (x86)/steam');
  await put(`${STEAM}\\steam.exe`, '');
  await put(
    `${STEAM}\\steamapps\\libraryfolders.vdf`,
    crlf(`"libraryfolders"
{
\t"0"
\t{
\t\t"path"\t\t"${vdfPath(STEAM)}"
\t\t"apps"
\t\t{
\t\t}
\t}
\t"1"
\t{
\t\t"path"\t\t"${vdfPath(LIBRARY)}"
\t\t"apps"
\t\t{
\t\t\t"570"\t\t"42123987424"
\t\t}
\t}
}
`),
  );
  await put(`${LIBRARY}\\steamapps\\appmanifest_570.acf`, crlf(simulated[`${STEAM}\\steamapps\\appmanifest_570.acf`].text));
  await put(`${GAME}\\game\\bin\\win64\\dota2.exe`, '');
  await put(CONFIG, crlf(simulated[CONFIG].text));
});

after(async () => {
  await pc?.close();
});

test('a Steam library in the prefix is listed, and its config edited and restored byte for byte', { skip: !build }, async () => {
  const games = await pc.invoke('list_games', { refresh: false });
  const dota = games.find((g) => g.id === 'steam:570');
  assert.ok(dota, `Dota 2 among ${JSON.stringify(games.map((g) => g.id))}`);
  assert.deepEqual([dota.name, dota.launcher, dota.installDir], ['Dota 2', 'steam', GAME]);
  assert.equal(dota.sizeBytes, 42123987424);

  const config = pc.unixPath(CONFIG);
  const before = await readFile(config);
  assert.equal(await pc.invoke('apply_game_optimization', { id: 'steam:570', fpsCap: null }), 1);
  const applied = (await readFile(config, 'latin1')).split('\r\n');
  assert.ok(applied.includes('\t"setting.mat_vsync"\t\t"0"'), 'vsync off, with Windows line ends kept');
  assert.notDeepEqual(await readFile(config), before);

  assert.equal(await pc.invoke('revert_game_optimization', { id: 'steam:570' }), null);
  assert.deepEqual(await readFile(config), before, 'the file is back, byte for byte');
});
