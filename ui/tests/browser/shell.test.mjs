// The app shell in Debian's headless Chromium against the test server: moving between every page
// (each page but the first fetched when first opened, under the content policy), the narrow-window
// rule, and both themes. Screenshots of each state land in test-results/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startBridgeServer } from '../support/bridge-server.mjs';
import { chromiumArgs, CHROMIUM } from '../support/chromium.mjs';
import { contentPolicy } from '../support/content-policy.mjs';
import { standInImageCdn } from '../support/image-cdn.mjs';
import { pcCommands } from '../support/pc.mjs';
import { openSignedIn } from '../support/signed-in.mjs';

const dist = fileURLToPath(new URL('../../dist', import.meta.url));
const results = fileURLToPath(new URL('../../test-results', import.meta.url));

let server;
let browser;

before(async () => {
  await mkdir(results, { recursive: true });
  server = await startBridgeServer({ root: dist, contentPolicy, pollTimeoutMs: 1_000, commands: pcCommands() });
  browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function open({ width = 1080, height = 700, theme = 'dark', hash = '' } = {}) {
  const page = await browser.newPage({ viewport: { width, height }, locale: 'pt-BR' });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  await openSignedIn(page);
  await page.addInitScript((t) => {
    localStorage.setItem('quorvel.prefs', JSON.stringify({ theme: t }));
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
  }, theme);
  await standInImageCdn(page);
  await page.goto(`${server.origin}/?quorvel-bridge-token=${server.token}${hash}`);
  await page.getByRole('navigation', { name: 'Páginas' }).waitFor();
  return { page, problems, violations: () => page.evaluate(() => window.__violations) };
}

const sidebar = (page) => page.getByRole('navigation', { name: 'Páginas' });
const scripts = (page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((e) => new URL(e.name).pathname)
      .filter((p) => p.endsWith('.js')),
  );

test('every page opens from the sidebar; pages other than the first are fetched when first opened', async () => {
  const { page, problems, violations } = await open();
  try {
    await page.getByText('Regular').waitFor();
    // The entry, and the account service's client library that restored the session.
    const atStart = await scripts(page);
    assert.equal(atStart.length, 2, `only the entry script and the account client at start: ${atStart}`);
    assert.ok(atStart.some((s) => /\/accountClient-[\w-]+\.js$/.test(s)), atStart.join(' '));

    const labels = ['Diagnóstico', 'Otimizações', 'Jogos', 'BIOS', 'Overclock', 'Processos', 'Inicialização', 'Limpeza', 'Ping Boost', 'Configurações'];
    for (const label of labels) {
      await sidebar(page).getByRole('button', { name: new RegExp(`^${label}`) }).click();
      await page.getByRole('heading', { level: 1, name: label }).waitFor();
      assert.equal(
        await sidebar(page).locator('[aria-current="page"]').getAttribute('data-tour'),
        await sidebar(page).getByRole('button', { name: new RegExp(`^${label}`) }).getAttribute('data-tour'),
      );
    }
    const loaded = await scripts(page);
    assert.ok(loaded.length > 1 && loaded.length === new Set(loaded).size, `each page script fetched once: ${loaded}`);
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(results, 'placeholder-dark.png') });

    await sidebar(page).getByRole('button', { name: /^Início/ }).click();
    await page.getByText('O que mais pesa no seu PC').waitFor();
    assert.match(page.url(), /#dashboard$/);
    assert.deepEqual(await violations(), []);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

/** Lays out a settings page's navigation beside the dashboard, as the settings page will. */
const measure = (page) =>
  page.evaluate(() => {
    const box = (sel) => document.querySelector(sel).getBoundingClientRect();
    const probe = document.createElement('div');
    probe.className = 'settings-layout';
    probe.append(document.createElement('nav'), document.createElement('section'));
    document.querySelector('.shell-main').append(probe);
    const style = getComputedStyle(probe);
    const grid3 = document.createElement('div');
    grid3.className = 'grid-3';
    document.querySelector('.shell-main').append(grid3);
    const result = {
      dashColumns: getComputedStyle(document.querySelector('.dash-grid')).gridTemplateColumns.split(' ').length,
      heroBesideMeters: Math.abs(box('.dash-hero').top - box('.dash-meters').top) < 1,
      settingsNav: style.gridTemplateColumns.split(' ')[0],
      settingsGap: style.columnGap,
      grid3Columns: getComputedStyle(grid3).gridTemplateColumns.split(' ').length,
    };
    probe.remove();
    grid3.remove();
    return result;
  });

test('the narrow-window rule: at 1150 px and below, one dashboard column and a narrower settings navigation', async () => {
  const rows = [
    { width: 1360, height: 900, dashColumns: 2, heroBesideMeters: true, settingsNav: '210px', settingsGap: '40px', grid3Columns: 3 },
    { width: 1151, height: 760, dashColumns: 2, heroBesideMeters: true, settingsNav: '210px', settingsGap: '40px', grid3Columns: 3 },
    { width: 1150, height: 760, dashColumns: 1, heroBesideMeters: false, settingsNav: '180px', settingsGap: '28px', grid3Columns: 2 },
    { width: 960, height: 640, dashColumns: 1, heroBesideMeters: false, settingsNav: '180px', settingsGap: '28px', grid3Columns: 2 },
  ];
  for (const { width, height, ...expected } of rows) {
    const { page, problems } = await open({ width, height });
    try {
      await page.getByText('Regular').waitFor();
      assert.deepEqual(await measure(page), expected, `at ${width} px`);
      // Nothing wider than the window.
      const overflow = await page.evaluate(() => document.querySelector('.shell-main').scrollWidth - document.querySelector('.shell-main').clientWidth);
      assert.equal(overflow, 0, `no horizontal scroll at ${width} px`);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});

test('both themes, wide and narrow: screenshots of the dashboard and its lower half', async () => {
  for (const theme of ['dark', 'light']) {
    for (const [width, height] of [
      [1080, 700],
      [1280, 800],
    ]) {
      const { page, problems, violations } = await open({ width, height, theme });
      try {
        await page.getByText('O que mais pesa no seu PC').waitFor();
        // A few samples, so the sparklines have a line to draw.
        await page.waitForFunction(() => document.querySelectorAll('.sparkline path').length >= 6, null, { timeout: 10_000 });
        const colours = await page.evaluate(() => ({
          theme: document.documentElement.dataset.theme,
          background: getComputedStyle(document.querySelector('.shell-main')).backgroundColor,
          boost: getComputedStyle(document.querySelector('.dash-hero .btn-primary')).backgroundColor,
        }));
        assert.equal(colours.theme, theme);
        assert.equal(colours.boost, theme === 'dark' ? 'rgb(244, 244, 245)' : 'rgb(10, 10, 11)', 'the primary button in the inverse colours');
        await page.screenshot({ path: join(results, `dashboard-${theme}-${width}.png`) });
        await page.evaluate(() => document.querySelector('.shell-main').scrollTo(0, 10_000));
        await page.screenshot({ path: join(results, `dashboard-${theme}-${width}-bottom.png`) });
        assert.deepEqual(await violations(), []);
        assert.deepEqual(problems, []);
      } finally {
        await page.close();
      }
    }
  }
});
