// The interface against the Windows build: quorvel-dev.exe serve under Wine (a fresh prefix of
// its own, tests/windows/windows-pc.mjs), the page in Debian's headless Chromium. The server
// listens on 127.0.0.1 only and answers only this run's token; the start page shows the real
// PC's live metrics; a tweak switched on and off changes Wine's registry and gives the prior
// value back, read with reg.exe. Needs the Windows build: QUORVEL_WINDOWS_BUILD names it
// (ctest of build-windows sets it); without it the test is skipped. Screenshots land in
// test-results/ (windows-*).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { request } from 'node:http';
import { join } from 'node:path';
import { build, devExe, WINE, windowsPc } from '../../../tests/windows/windows-pc.mjs';
import { results } from '../support/screens.mjs';
import { startServe } from '../support/serve.mjs';

const GAME_MODE = ['HKCU\\Software\\Microsoft\\GameBar', 'AutoGameModeEnabled'];

let pc;
let app;

before(async () => {
  if (!build) return;
  await mkdir(results, { recursive: true });
  pc = await windowsPc();
  await pc.regAdd(GAME_MODE[0], GAME_MODE[1], 'REG_DWORD', 0);
  app = await startServe({ command: { program: WINE, args: [devExe, 'serve'], env: pc.env } });
});

after(async () => {
  await app?.close();
  await pc?.close();
});

/** The loopback addresses a TCP port is listened on (from /proc/net/tcp and tcp6). */
function listenedOn(port) {
  const hex = port.toString(16).toUpperCase().padStart(4, '0');
  const found = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    for (const line of readFileSync(table, 'utf8').split('\n').slice(1)) {
      const [, local, , state] = line.trim().split(/\s+/);
      if (state === '0A' && local?.endsWith(`:${hex}`)) found.push(local.split(':')[0]);
    }
  }
  return found;
}

/** A raw request with any Host header (fetch would not let one be set): its status. */
function rawPost(path, headers, body) {
  const { port } = new URL(app.url);
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path, method: 'POST', headers }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('serve under Wine listens on 127.0.0.1 alone and answers only its own name and token', { skip: !build }, async () => {
  const { port, searchParams } = new URL(app.url);
  assert.deepEqual(listenedOn(Number(port)), ['0100007F']);
  const token = searchParams.get('quorvel-bridge-token');
  const body = JSON.stringify({ kind: 'invoke', cmd: 'get_settings', args: {} });
  const json = { 'Content-Type': 'application/json' };
  assert.equal(await rawPost('/bridge/request', { ...json, Host: 'quorvel.example:80', 'X-Quorvel-Token': token }, body), 403);
  assert.equal(await rawPost('/bridge/request', json, body), 401);
  assert.equal(await rawPost('/bridge/request', { ...json, 'X-Quorvel-Token': 'f'.repeat(token.length) }, body), 401);
  assert.equal(await rawPost('/bridge/request', { ...json, 'X-Quorvel-Token': token }, body), 200);
});

test('the start page shows the real PC live; a tweak changes the registry and gives it back', { skip: !build }, async () => {
  const { page, problems, violations } = await app.open();
  try {
    // The processor and memory, read every 2 s from Windows' own counters: the history grows.
    await page.waitForFunction(() => document.querySelectorAll('.dash-meters .meter-value small').length >= 2, null, {
      timeout: 30_000,
    });
    const points = () =>
      page.evaluate(() => (document.querySelector('.sparkline path:last-child')?.getAttribute('d') ?? '').split('L').length);
    const first = await points();
    await page.waitForFunction((n) => (document.querySelector('.sparkline path:last-child')?.getAttribute('d') ?? '').split('L').length > n, first, {
      timeout: 15_000,
    });
    const details = await page.evaluate(() => [...document.querySelectorAll('.meter-detail')].map((e) => e.textContent));
    assert.match(details[1], /^\d+,\d GB de \d+,\d GB$/);
    await page.locator('.hero-score').waitFor({ timeout: 30_000 });
    await page.screenshot({ path: join(results, 'windows-dashboard-dark.png') });

    const sidebar = page.getByRole('navigation', { name: 'Páginas' });
    await sidebar.getByRole('button', { name: /^Otimizações/ }).click();
    await page.getByRole('heading', { level: 1, name: 'Otimizações' }).waitFor();
    const gameMode = page.getByRole('switch', { name: 'Modo de Jogo do Windows', exact: true });
    assert.equal(await gameMode.getAttribute('aria-checked'), 'false');

    await gameMode.click();
    await page.getByText('Modo de Jogo do Windows: aplicado.').waitFor({ timeout: 20_000 });
    assert.deepEqual(await pc.reg(...GAME_MODE), { type: 'dword', data: 1 });
    await page.screenshot({ path: join(results, 'windows-tweaks-dark.png') });

    await gameMode.click();
    await page.getByText('Modo de Jogo do Windows: desfeito.').waitFor({ timeout: 20_000 });
    assert.equal(await gameMode.getAttribute('aria-checked'), 'false');
    assert.deepEqual(await pc.reg(...GAME_MODE), { type: 'dword', data: 0 });

    assert.deepEqual(await violations(), []);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});
