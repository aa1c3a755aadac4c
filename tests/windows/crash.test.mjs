// The crash log of quorvel.exe's process entry on Windows: a program with the same entry (the
// crash hook installed first, the real PC, the log pointed at it) fails twice, by an invalid
// memory access and by an exception that leaves a thread; each failure appends its entry to
// "quorvel-crash.log" in %LOCALAPPDATA%\com.quorvel.desktop, with the stack as module and offset.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { build, windowsPc } from './windows-pc.mjs';

const child = build && join(build, 'tests', 'windows', 'quorvel_entry_child.exe');

let pc;

before(async () => {
  if (!build) return;
  pc = await windowsPc();
});

after(async () => {
  await pc?.close();
});

test('each fatal failure appends one entry with its stack to the crash log under LOCALAPPDATA', { skip: !build }, async () => {
  const fault = await pc.run(child, ['falha']);
  assert.notEqual(fault.code, 0, 'the fault still ends the process');
  const thrown = await pc.run(child, ['excecao']);
  assert.notEqual(thrown.code, 0, 'the exception still ends the process');

  const log = pc.unixPath(`${(await pc.folders()).localAppData}\\com.quorvel.desktop\\quorvel-crash.log`);
  const text = (await readFile(log, 'utf8')).replace(/\r/g, '');
  assert.ok(text.endsWith('\n\n'), 'an entry ends with an empty line');
  const entries = text.slice(0, -2).split('\n\n');
  assert.equal(entries.length, 2, text);
  for (const entry of entries) {
    assert.match(entry, /^\[\d{10}\] v0\.9\.1 /);
    assert.match(entry, /\n +\d+: .*quorvel_entry_child\.exe\+0x[0-9a-f]+/, 'a frame of the program, as module and offset');
  }
  assert.match(entries[0], /\nfalha fatal do processo: EXCEPTION_ACCESS_VIOLATION \(invalid memory access\) at address 0x0\n/);
  assert.match(entries[1], /exceção não tratada: std::runtime_error: falha de teste no Windows\n/);
});
