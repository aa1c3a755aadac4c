// The Windows programs' entries under Wine: quorvel.exe's desktop mode says where the interface
// runs instead (on the standard error it was given, else on its parent's console), it opens no
// console of its own, and its elevated branch takes its payload and result path exactly as on Linux,
// against real Windows paths and the real registry (read back with reg.exe); quorvel-dev.exe
// keeps the simulated PC's verbs to Linux.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { build, devExe, quorvelExe, runProgram, WINE, windowsPc } from './windows-pc.mjs';

const HWSCH = ['HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers', 'HwSchMode'];
const WUAUSERV = ['HKLM\\SYSTEM\\CurrentControlSet\\Services\\wuauserv', 'Start'];

const regWrite = (key, name, value) => ({ op: 'reg_write', path: key.replace(/^HKLM\\/, ''), name, value });
const SENTENCE =
  'O Quorvel ainda não tem janela no Windows: rode "quorvel-dev.exe serve" e abra no navegador o endereço que ele ' +
  'mostrar (em 127.0.0.1, com o token desta execução).';
const child = build && join(build, 'tests', 'windows', 'quorvel_entry_child.exe');
const parent = build && join(build, 'tests', 'windows', 'quorvel_console_parent.exe');
const hex = (payload) => Buffer.from(typeof payload === 'string' ? payload : JSON.stringify(payload), 'utf8').toString('hex');

let pc;
let temp;

before(async () => {
  if (!build) return;
  pc = await windowsPc();
  temp = (await pc.folders()).temp;
});

after(async () => {
  await pc?.close();
});

test('the desktop mode has no window on Windows and says where the interface runs', { skip: !build }, async () => {
  const r = await pc.run(quorvelExe);
  assert.equal(r.code, 101);
  assert.equal(r.stderr.replace(/\r?\n$/, ''), SENTENCE);
});

/**
 * The console parent (tests/windows/console_parent.cpp) in MODE with a program and its arguments,
 * in a terminal (a pseudo-terminal from script(1)), which gives the parent its console: what the
 * terminal showed, without the console's own line breaks (at its width) and drawing sequences.
 */
async function inTerminal(mode, ...args) {
  const command = [WINE, parent, mode, ...args].map((a) => `'${a.replace(/'/g, `'\\''`)}'`).join(' ');
  const r = await runProgram('script', ['-qec', command, '/dev/null'], { env: pc.env });
  assert.equal(r.code, 0, r.stdout + r.stderr);
  return r.stdout.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '').replace(/[\r\n]/g, '');
}

test('given no standard handles, the entry speaks on its parent\'s console and opens none of its own', { skip: !build }, async () => {
  // The parent starts the program with every standard handle null, as a shortcut does.
  assert.equal(await inTerminal('console', quorvelExe), `${SENTENCE}exit 101`);
  assert.equal(await inTerminal('console', child, 'diz', 'Olá, ação: 日本語'), 'Olá, ação: 日本語exit 0');

  // With no console anywhere: the program is given none, and a medium missing from a drive is an
  // error, not a box. (Windows would give a console program a new console, a window on the
  // desktop; Wine gives it none either, so the build's subsystem is checked in the executable's
  // headers, image.test.mjs.)
  assert.equal((await pc.run(parent, ['none', child, 'console'])).stdout, 'exit 0\n');
  // The elevated instance, started so, runs its batch all the same.
  const result = `${temp}\\quorvel-elev-sem-console.txt`;
  const op = regWrite(...WUAUSERV, { type: 'dword', data: 3 });
  const r = await pc.run(parent, ['none', quorvelExe, '--quorvel-elevated', hex({ ops: [op], result_file: result })]);
  assert.equal(r.stdout, 'exit 0\n');
  assert.equal(await readFile(pc.unixPath(result), 'utf8'), 'ok\n');
  assert.deepEqual(await pc.reg(...WUAUSERV), { type: 'dword', data: 3 });
});

test('quorvel-dev.exe puts back the code page of the console it shares with its shell', { skip: !build }, async () => {
  // It has the console show UTF-8 while it runs; the shell's own programs expect the page they had.
  const shown = await inTerminal('codepage', devExe, 'machine');
  const [, before, after] = shown.match(/exit 2, code page (\d+) -> (\d+)$/) ?? [];
  assert.ok(before !== undefined, shown);
  assert.notEqual(before, '65001', 'the terminal\'s console starts on another page');
  assert.equal(after, before);
});

test('the entry reads its arguments as the UTF-16 command line holds them', { skip: !build }, async () => {
  // Not as the ANSI code page renders them: that has no Japanese, and other bytes for "ç".
  const args = ['ação', 'Jogos do João', '日本語', '{"caminho":"C:\\Usuários\\José"}'];
  const r = await pc.run(join(build, 'tests', 'windows', 'quorvel_entry_child.exe'), ['eco', ...args]);
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(r.stdout.replace(/\r/g, '').split('\n').slice(0, -1), args);
});

test('quorvel-dev.exe says that the simulated PC\'s verbs are Linux only', { skip: !build }, async () => {
  for (const verb of ['machine', 'reg', 'input', 'process', 'fps', 'powercfg', 'elevated']) {
    const r = await pc.run(devExe, [verb]);
    assert.deepEqual(
      [r.code, r.stderr.replace(/\r?\n$/, '')],
      [2, `quorvel-dev ${verb}: só existe no Linux, para o PC simulado; no Windows há invoke, serve, games e config.`],
    );
  }
});

test('the elevated branch refuses a bad payload or result path before anything runs', { skip: !build }, async () => {
  const file = (name) => `${temp}\\${name}`;
  const op = regWrite(...HWSCH, { type: 'dword', data: 2 });
  const cases = [
    { name: 'the switch alone', args: [], code: 2 },
    { name: 'odd hexadecimal', args: [hex({ ops: [op], result_file: file('quorvel-elev-1.txt') }) + '0'], code: 2 },
    { name: 'a character that is no digit', args: ['zz' + hex({ ops: [op], result_file: file('quorvel-elev-1.txt') })], code: 2 },
    { name: 'a relative result path', args: [hex({ ops: [op], result_file: 'quorvel-elev-1.txt' })], code: 3 },
    { name: 'a drive-relative result path', args: [hex({ ops: [op], result_file: 'C:quorvel-elev-1.txt' })], code: 3 },
    { name: 'dot-dot in the path', args: [hex({ ops: [op], result_file: `${temp}\\..\\Temp\\quorvel-elev-1.txt` })], code: 3 },
    { name: 'an upper-case suffix', args: [hex({ ops: [op], result_file: file('quorvel-elev-1.TXT') })], code: 3 },
    { name: 'a verbatim path', args: [hex({ ops: [op], result_file: `\\\\?\\${file('quorvel-elev-1.txt')}` })], code: 3 },
    { name: 'a device path', args: [hex({ ops: [op], result_file: `\\\\.\\${file('quorvel-elev-1.txt')}` })], code: 3 },
    { name: 'a share', args: [hex({ ops: [op], result_file: `\\\\localhost\\C$\\quorvel-elev-1.txt` })], code: 3 },
    { name: 'a NUL before the name', args: [hex({ ops: [op], result_file: `${temp}\\fora.txt\u0000\\quorvel-elev-1.txt` })], code: 3 },
  ];
  for (const c of cases) {
    const r = await pc.run(quorvelExe, ['--quorvel-elevated', ...c.args]);
    assert.equal(r.code, c.code, c.name);
  }
  assert.equal(existsSync(pc.unixPath(file('quorvel-elev-1.txt'))), false, 'no result file was written');
  assert.equal(existsSync(pc.unixPath(file('fora.txt'))), false, 'nothing was written before the NUL');
  assert.equal(await pc.reg(...HWSCH), null, 'no operation ran');
});

test('the elevated branch runs its batch, writes the result file once and answers by exit code', { skip: !build }, async () => {
  const elevated = async (ops, resultFile) => {
    const r = await pc.run(quorvelExe, ['--quorvel-elevated', hex({ ops, result_file: resultFile })]);
    const unix = pc.unixPath(resultFile.replace(/\//g, '\\'));
    return { code: r.code, text: existsSync(unix) ? await readFile(unix, 'utf8') : null };
  };

  // A machine-wide value, written by the instance itself (under Wine it is not shown a prompt).
  assert.deepEqual(await elevated([regWrite(...HWSCH, { type: 'dword', data: 2 })], `${temp}\\quorvel-elev-7-1.txt`), {
    code: 0,
    text: 'ok\n',
  });
  assert.deepEqual(await pc.reg(...HWSCH), { type: 'dword', data: 2 });

  // Forward slashes are Windows' too; a file already there is never overwritten, and the exit
  // code still tells how the batch went.
  const existing = `${temp}/quorvel-elev-7-2.txt`;
  await pc.regAdd(WUAUSERV[0], WUAUSERV[1], 'REG_DWORD', 4);
  await writeFile(pc.unixPath(existing.replace(/\//g, '\\')), 'de antes');
  assert.deepEqual(await elevated([regWrite(...WUAUSERV, { type: 'dword', data: 3 })], existing), { code: 0, text: 'de antes' });
  assert.deepEqual(await pc.reg(...WUAUSERV), { type: 'dword', data: 3 });

  // Refusals, with what Wine lacks: no powercfg.exe. Operations before the failing one stay done.
  const failures = [
    {
      name: 'a processor power setting, without powercfg.exe',
      ops: [regWrite(...HWSCH, null), { op: 'power_setting', setting: 'bc5038f7-23e0-4960-96da-33abaf5935ec', value: 100 }],
      text: 'erro\nO Windows não aceitou o ajuste de energia.',
      hwsch: null,
    },
    {
      name: 'the Wi-Fi power saving, without powercfg.exe',
      ops: [{ op: 'wifi_power', ac: 0, dc: 0 }],
      text: 'erro\nO Windows não aceitou o ajuste de energia do Wi-Fi.',
      hwsch: null,
    },
    {
      name: 'a DNS server outside the allowed ones (PowerShell never runs)',
      ops: [{ op: 'set_dns', interface_index: 1, servers: ['8.8.8.9'] }],
      text: 'erro\nEndereço de DNS inválido.',
      hwsch: null,
    },
    {
      name: 'a registry value outside the allow-list',
      ops: [regWrite('HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run', 'programa', { type: 'sz', data: 'C:\\x.exe' })],
      text: 'erro\nMudança de registro não permitida: SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\programa',
      hwsch: null,
    },
  ];
  let n = 0;
  for (const f of failures) {
    const got = await elevated(f.ops, `${temp}\\quorvel-elev-8-${++n}.txt`);
    assert.deepEqual(got, { code: 1, text: f.text }, f.name);
    assert.deepEqual(await pc.reg(...HWSCH), f.hwsch, f.name);
  }
});
