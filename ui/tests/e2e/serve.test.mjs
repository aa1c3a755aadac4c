// The application through `quorvel-dev serve` (its embedded interface, the real dispatcher, a
// fresh simulated PC) in Debian's headless Chromium. Needs the native build: QUORVEL_DEV names
// the quorvel-dev program (ctest sets it); without it the test is skipped.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { request } from 'node:http';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumArgs, CHROMIUM } from '../support/chromium.mjs';
import { contentPolicy } from '../support/content-policy.mjs';
import { standInImageCdn, steamTitles } from '../support/image-cdn.mjs';
import { openSignedIn } from '../support/signed-in.mjs';

const dev = process.env.QUORVEL_DEV;
const results = fileURLToPath(new URL('../../test-results', import.meta.url));
const STATE_FILE = 'C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.json';

let home;
let server;
let exited;
let url;
let browser;

before(async () => {
  if (!dev) return;
  await mkdir(results, { recursive: true });
  home = await mkdtemp(join(tmpdir(), 'quorvel-serve-'));
  server = spawn(dev, ['serve'], {
    env: { ...process.env, QUORVEL_SIM_HOME: join(home, 'pc') },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  exited = new Promise((resolve) => server.on('exit', (code) => resolve(code)));
  const lines = createInterface({ input: server.stdout });
  url = await new Promise((resolve, reject) => {
    lines.once('line', (line) => resolve(line.match(/http:\/\/127\.0\.0\.1:\d+\/\?quorvel-bridge-token=[0-9a-f]+/)?.[0]));
    server.once('exit', () => reject(new Error('quorvel-dev serve ended before it listened')));
  });
  assert.ok(url, 'quorvel-dev serve prints the page address');
  browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs });
});

after(async () => {
  await browser?.close();
  if (server && server.exitCode === null) server.kill();
  if (home) await rm(home, { recursive: true, force: true });
});

/** A raw request with any Host header (fetch would not let one be set). */
function rawPost(path, headers, body) {
  const { port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path, method: 'POST', headers }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    req.end(body);
  });
}

/** Opens the app at a size and theme; gathers page errors and content-policy violations. */
async function openApp({ width = 1080, height = 700, theme = 'dark' } = {}) {
  const page = await browser.newPage({ viewport: { width, height }, locale: 'pt-BR' });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  await openSignedIn(page);
  await page.addInitScript((t) => {
    localStorage.setItem('quorvel.prefs', JSON.stringify({ theme: t }));
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective));
  }, theme);
  await standInImageCdn(page, { titles: steamTitles });
  await page.goto(url);
  await page.getByRole('navigation', { name: 'Páginas' }).waitFor();
  return { page, problems, violations: () => page.evaluate(() => window.__violations) };
}

const meterValues = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.dash-meters .meter-value')].map((e) => e.textContent));

test('boots to the dashboard with the simulated PC\'s live metrics; moves between pages', { skip: !dev }, async () => {
  const { page, problems, violations } = await openApp();
  try {
    // The check-up the warm-up built on the default PC: a 144 Hz monitor at 60 Hz, games on a hard
    // disk, a driver reset, an unexpected shutdown and six recommended tweaks not made.
    await page.getByRole('heading', { level: 1, name: '10 problemas estão custando FPS' }).waitFor({ timeout: 30_000 });
    assert.equal(await page.locator('.hero-score').textContent(), '7');
    assert.equal(await page.locator('.dash-hero .eyebrow').textContent(), 'Precisa de atenção');
    await page.screenshot({ path: join(results, 'serve-dashboard-dark.png') });

    // The processor and memory of the simulated PC, read every 2 s and moving.
    await page.waitForFunction(() => document.querySelectorAll('.dash-meters .meter-value small').length === 3, null, {
      timeout: 15_000,
    });
    const seen = new Set();
    for (let i = 0; i < 5; i++) {
      seen.add((await meterValues(page)).join(' '));
      await page.waitForTimeout(2_100);
    }
    assert.ok(seen.size > 1, `the meters move: ${[...seen].join(' | ')}`);
    const details = await page.evaluate(() => [...document.querySelectorAll('.meter-detail')].map((e) => e.textContent));
    assert.match(details[0], /^\d,\d\d GHz$/);
    assert.match(details[1], /^\d+,\d GB de 16,0 GB$/);
    assert.match(details[2], /GB de vídeo$/);
    const points = await page.evaluate(() => (document.querySelector('.sparkline path:last-child')?.getAttribute('d') ?? '').split('L').length);
    assert.ok(points >= 4, `the sparkline keeps the history: ${points} points`);


    const sidebar = page.getByRole('navigation', { name: 'Páginas' });
    for (const label of ['Diagnóstico', 'Jogos', 'Ping Boost', 'Configurações', 'Início']) {
      await sidebar.getByRole('button', { name: new RegExp(`^${label}`) }).click();
      if (label !== 'Início') await page.getByRole('heading', { level: 1, name: label }).waitFor();
    }
    await page.locator('.dash-meters').waitFor();
    assert.match(page.url(), /#dashboard$/);
    assert.deepEqual(await violations(), []);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('"Quor Boost" applies the recommended tweaks on the simulated PC', { skip: !dev }, async () => {
  const { page, problems } = await openApp();
  try {
    const sidebar = page.getByRole('navigation', { name: 'Páginas' });
    // The default PC: six recommended tweaks, available and not in effect.
    const boost = page.getByRole('button', { name: 'Quor Boost (6)' });
    await boost.waitFor();
    assert.equal(await sidebar.getByRole('button', { name: /^Otimizações/ }).textContent(), 'Otimizações6');
    await boost.click();
    await page.getByText('6 otimizações aplicadas.').waitFor({ timeout: 30_000 });
    const done = page.getByRole('button', { name: 'Windows otimizado' });
    await done.waitFor();
    assert.equal(await done.isDisabled(), true);
    assert.equal(await sidebar.getByRole('button', { name: /^Otimizações/ }).textContent(), 'Otimizações');

    // The PC itself changed: Game Mode is on in its registry.
    const value = execFileSync(dev, ['reg', 'get', 'HKCU\\Software\\Microsoft\\GameBar', 'AutoGameModeEnabled'], {
      env: { ...process.env, QUORVEL_SIM_HOME: join(home, 'pc') },
    }).toString();
    assert.match(value, /"data":1/);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('both themes, and the narrow window, on the real application', { skip: !dev }, async () => {
  for (const [theme, width, height, columns] of [
    ['light', 1080, 700, 1],
    ['dark', 1280, 800, 2],
    ['light', 1280, 800, 2],
  ]) {
    const { page, problems, violations } = await openApp({ width, height, theme });
    try {
      await page.waitForFunction(() => document.querySelectorAll('.dash-meters .meter-value small').length === 3, null, {
        timeout: 15_000,
      });
      const shown = await page.evaluate(() => ({
        theme: document.documentElement.dataset.theme,
        columns: getComputedStyle(document.querySelector('.dash-grid')).gridTemplateColumns.split(' ').length,
      }));
      assert.deepEqual(shown, { theme, columns });
      await page.screenshot({ path: join(results, `serve-dashboard-${theme}-${width}.png`) });
      assert.deepEqual(await violations(), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});

test('the page drives the real application: settings change on the PC, and its close button ends it', { skip: !dev }, async () => {
  const { origin, searchParams } = new URL(url);
  const token = searchParams.get('quorvel-bridge-token');

  // Only this server's own name, and only with this run's token.
  const body = JSON.stringify({ kind: 'invoke', cmd: 'get_settings', args: {} });
  const json = { 'Content-Type': 'application/json' };
  assert.equal(await rawPost('/bridge/request', { ...json, Host: 'quorvel.example:80', 'X-Quorvel-Token': token }, body), 403);
  assert.equal(await rawPost('/bridge/request', json, body), 401);
  assert.equal(await rawPost('/bridge/request', { ...json, 'X-Quorvel-Token': 'f'.repeat(token.length) }, body), 401);

  const page = await browser.newPage({ viewport: { width: 1080, height: 700 } });
  await openSignedIn(page);
  const violations = [];
  page.on('console', (m) => m.type() === 'error' && violations.push(m.text()));
  page.on('pageerror', (e) => violations.push(e.message));
  const response = await page.goto(url);
  // The content policy the program serves is the one the interface's build reads.
  assert.equal(response.headers()['content-security-policy'], contentPolicy(origin));
  await page.getByRole('button', { name: 'Fechar', exact: true }).waitFor();

  // A command through the page's own bridge, as its carrier sends it.
  const call = (cmd, args) =>
    page.evaluate(
      async ([c, a, t]) => {
        const res = await fetch('/bridge/request', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Quorvel-Token': t },
          body: JSON.stringify({ kind: 'invoke', cmd: c, args: a }),
        });
        return res.json();
      },
      [cmd, args, token],
    );
  const updated = await call('update_settings', { settings: { closeToTray: false, autoBoost: true } });
  assert.equal(updated.ok, true, JSON.stringify(updated));
  assert.equal(updated.value.closeToTray, false);
  assert.deepEqual((await call('get_settings', {})).value, updated.value);
  assert.deepEqual(await call('open_external', { target: 'https://example.com/' }), {
    ok: false,
    error: 'Endereço não permitido.',
  });

  // The state file on the simulated PC holds the change.
  const stateFile = execFileSync(dev, ['machine', 'path', STATE_FILE], {
    env: { ...process.env, QUORVEL_SIM_HOME: join(home, 'pc') },
  })
    .toString()
    .trim();
  const stored = JSON.parse(await readFile(stateFile, 'utf8'));
  assert.equal(stored.settings.closeToTray, false);
  assert.equal(stored.settings.autoBoost, true);

  assert.deepEqual(violations, []);

  // With closeToTray off, the title bar's close button ends the application in order.
  await page.getByRole('button', { name: 'Fechar', exact: true }).click();
  assert.equal(await exited, 0);
});
