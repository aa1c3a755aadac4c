// The games page in Debian's headless Chromium against the test server, under the real content
// policy: the grid with its covers (from the deployment's image CDN, stood in for by the test, or
// the initials), the session card and its freeze-list picker, and each kind of game panel. Every
// state is photographed in both themes into test-results/.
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
import { results } from '../support/screens.mjs';
import { openSignedIn } from '../support/signed-in.mjs';

const dist = fileURLToPath(new URL('../../dist', import.meta.url));

let server;
let browser;
let calls;

before(async () => {
  await mkdir(results, { recursive: true });
  const commands = pcCommands();
  calls = [];
  // Every command the page sends is kept, so a test can see what an action asked for.
  const recorded = Object.fromEntries(
    Object.entries(commands).map(([name, fn]) => [name, (args, api) => (calls.push({ cmd: name, args }), fn(args, api))]),
  );
  recorded.apply_game_optimization = (args) => (calls.push({ cmd: 'apply_game_optimization', args }), 3);
  recorded.reapply_game_optimization = (args) => (calls.push({ cmd: 'reapply_game_optimization', args }), 3);
  server = await startBridgeServer({ root: dist, contentPolicy, pollTimeoutMs: 1_000, commands: recorded });
  browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/**
 * The games page at a size and theme. The image CDNs are answered by the test (covers for Counter-
 * Strike 2 and Hollow Knight, a failure for the other Steam games), so no request leaves the machine.
 */
async function openGames({ width = 1080, height = 700, theme = 'dark' } = {}) {
  const page = await browser.newPage({ viewport: { width, height }, locale: 'pt-BR' });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && !/Failed to load resource/.test(m.text()) && problems.push(m.text()));
  await openSignedIn(page);
  await standInImageCdn(page, { titles: { 730: 'COUNTER-STRIKE 2', 367520: 'HOLLOW KNIGHT' }, fail: ['570', '1172470', '587620'] });
  await page.addInitScript((t) => {
    localStorage.setItem('quorvel.prefs', JSON.stringify({ theme: t }));
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
  }, theme);
  await page.goto(`${server.origin}/?quorvel-bridge-token=${server.token}#games`);
  await page.getByRole('heading', { level: 1, name: 'Jogos' }).waitFor();
  await page.locator('.game-card').first().waitFor();
  return { page, problems, violations: () => page.evaluate(() => window.__violations) };
}

const openPanel = async (page, name) => {
  await page.locator('.game-card', { has: page.getByRole('heading', { name, exact: true }) }).getByRole('button', { name: 'Otimizar' }).click();
  const panel = page.getByRole('dialog');
  await panel.getByRole('heading', { name, exact: true }).waitFor();
  await panel.locator('.panel-status, .banner').first().waitFor();
  await page.waitForTimeout(300);
  return panel;
};

/** Nothing sticks out sideways: the panel and the page keep their content inside their width. */
const overflows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.page, .game-panel, .game-card, .session-card')]
      .filter((e) => e.scrollWidth > e.clientWidth + 1)
      .map((e) => e.className),
  );

test('the grid: covers from the image CDN or initials, the session card and the drift banner', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, problems, violations } = await openGames({ theme });
    try {
      assert.equal(await page.locator('.game-card').count(), 8);
      // Counter-Strike 2's cover came from the CDN; a cover that fails to load gives way to initials.
      const cs2 = page.locator('.game-card', { has: page.getByRole('heading', { name: 'Counter-Strike 2' }) });
      await cs2.locator('img').waitFor();
      assert.ok(await cs2.locator('img').evaluate((img) => img.complete && img.naturalWidth > 0));
      const dota = page.locator('.game-card', { has: page.getByRole('heading', { name: 'Dota 2' }) });
      await dota.locator('.game-cover-initials').waitFor();
      assert.equal(await dota.locator('.game-cover-initials').textContent(), 'D2');
      assert.equal(await page.locator('.game-card', { hasText: 'Ōkami HD' }).locator('.game-cover-initials').textContent(), 'ŌH');
      assert.match(await page.locator('.drift-banners').textContent(), /^Apex Legends desfez 2 ajustes do Quorvel \(sombras do sol e sombras dinâmicas\)/);
      await page.locator('.session-row').first().waitFor();
      assert.equal(await page.getByRole('switch', { name: 'Sessão de Jogo automática' }).getAttribute('aria-checked'), 'true');
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(results, `games-${theme}.png`) });
      // The main column scrolls, not the window: down to the history, then to the grid.
      for (const [part, selector] of [['history', '.session-history'], ['grid', '.games-grid']]) {
        await page.locator(selector).evaluate((el) => el.scrollIntoView({ block: 'start' }));
        await page.waitForTimeout(150);
        await page.screenshot({ path: join(results, `games-${theme}-${part}.png`) });
      }
      assert.deepEqual(await overflows(page), []);
      assert.deepEqual(await violations(), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});

/** Nothing covers the element: at its centre the pointer would hit it (or what it holds). */
const uncovered = (locator) =>
  locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
  });

test('a toast raised while the game panel is open shows above the panel', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, problems } = await openGames({ theme });
    try {
      const panel = await openPanel(page, 'Counter-Strike 2');
      await panel.getByRole('button', { name: 'Aplicar 4 ajustes' }).click();
      const toast = page.locator('.toast', { hasText: 'Counter-Strike 2 otimizado. Abra o jogo para ver a diferença.' });
      await toast.waitFor();
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(results, `games-panel-toast-${theme}.png`) });
      assert.equal(await uncovered(toast), true, 'the toast is not under the panel');
      // It can be closed there too.
      await toast.getByRole('button', { name: 'Fechar aviso' }).click();
      await toast.waitFor({ state: 'detached' });
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});

test('the freeze-list picker', async () => {
  const { page, problems } = await openGames();
  try {
    await page.getByRole('button', { name: '3 apps escolhidos · alterar' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('chrome.exe').waitFor();
    assert.equal(await dialog.getByRole('button', { name: /^Salvar/ }).textContent(), 'Salvar (3)');
    await page.screenshot({ path: join(results, 'games-freeze-picker-dark.png') });
    await dialog.getByLabel(/chrome\.exe/).check();
    assert.equal(await dialog.getByRole('button', { name: /^Salvar/ }).textContent(), 'Salvar (4)');
    await dialog.getByRole('button', { name: 'Cancelar' }).click();
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('each kind of game panel, in both themes', async () => {
  const variants = [
    ['cs2', 'Counter-Strike 2', async (panel) => {
      // Applying a game whose files hold no cap key: re-applied, so a stored cap is never erased.
      assert.match(await panel.locator('.proof-result').textContent(), /Comprovado: o perfil do Quorvel para este jogo deixou o Counter-Strike 2 mais rápido\./);
      assert.match(await panel.locator('.bottleneck-card').textContent(), /A placa de vídeo é o limite/);
      assert.match(await panel.locator('.latency-card').textContent(), /No jogo: NVIDIA Reflex em "Ligado \+ Boost"/);
      const apply = panel.getByRole('button', { name: 'Aplicar 4 ajustes' });
      await apply.click();
      await panel.page().getByText('Counter-Strike 2 otimizado. Abra o jogo para ver a diferença.').waitFor();
      assert.deepEqual(calls.filter((c) => /apply_game/.test(c.cmd)).at(-1), { cmd: 'reapply_game_optimization', args: { id: 'steam:730' } });
    }],
    ['drift', 'Apex Legends', async (panel) => {
      assert.match(await panel.locator('.banner').first().textContent(), /^O jogo desfez 2 ajustes do Quorvel\./);
      // The FPS-cap row: 3 below the monitor's 144 Hz, written with the profile.
      assert.equal(await panel.locator('tr[title="fps-cap"] .edit-recommended').textContent(), '141');
      await panel.getByRole('button', { name: 'Reaplicar 3 ajustes' }).click();
      await panel.page().getByText('Apex Legends otimizado. Abra o jogo para ver a diferença.').waitFor();
      assert.deepEqual(calls.filter((c) => /apply_game/.test(c.cmd)).at(-1), { cmd: 'apply_game_optimization', args: { id: 'steam:1172470', fpsCap: 141 } });
    }],
    ['running', 'Dota 2', async (panel) => {
      assert.match(await panel.locator('.banner').first().textContent(), /^O jogo está aberto\./);
      assert.equal(await panel.getByRole('button', { name: 'Configurações aplicadas' }).isDisabled(), true);
      assert.equal(await panel.getByRole('button', { name: 'Restaurar originais' }).isDisabled(), true);
      assert.equal(await panel.getByRole('switch', { name: 'Usar placa dedicada' }).isDisabled(), false);
    }],
    ['read-only', 'VALORANT', async (panel) => {
      assert.match(await panel.locator('.banner').first().textContent(), /^Modo consultor\./);
      assert.equal(await panel.locator('.panel-actions').count(), 0);
      assert.equal(await panel.getByText('Também no menu').count(), 1);
    }],
    ['no-profile', 'Hollow Knight', async (panel) => {
      assert.match(await panel.locator('.banner').first().textContent(), /^Ainda não temos um perfil para este jogo\./);
    }],
  ];
  for (const theme of ['dark', 'light']) {
    const { page, problems, violations } = await openGames({ theme });
    try {
      for (const [slug, name, check] of variants) {
        const panel = await openPanel(page, name);
        await page.screenshot({ path: join(results, `games-panel-${slug}-${theme}.png`) });
        if (theme === 'dark') {
          // The rest of the panel, below the fold: its middle and its end.
          for (const [part, at] of [['middle', 0.45], ['end', 1]]) {
            await panel.evaluate((el, f) => el.scrollTo(0, (el.scrollHeight - el.clientHeight) * f), at);
            await page.waitForTimeout(150);
            await page.screenshot({ path: join(results, `games-panel-${slug}-${theme}-${part}.png`) });
          }
          await check(panel);
        }
        assert.deepEqual(await overflows(page), [], `${slug} keeps inside its width`);
        await panel.getByRole('button', { name: 'Fechar', exact: true }).click();
        await page.getByRole('dialog').waitFor({ state: 'detached' });
      }
      assert.deepEqual(await violations(), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});
