// The games page on the real application: `quorvel-dev serve` on a fresh simulated PC (the
// default gaming desktop, its frame-capture tool running 12 times faster so that a few seconds of
// play measure more than a minute of frames), in Debian's headless Chromium. Needs the native
// build: QUORVEL_DEV names the quorvel-dev program (ctest sets it); without it the test is skipped.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumArgs, CHROMIUM } from '../support/chromium.mjs';
import { standInImageCdn } from '../support/image-cdn.mjs';

const dev = process.env.QUORVEL_DEV;
const results = fileURLToPath(new URL('../../test-results', import.meta.url));
const defaultMachine = fileURLToPath(new URL('../../../machines/default.json', import.meta.url));
const STEAM_TITLES = { 730: 'COUNTER-STRIKE 2', 570: 'DOTA 2', 1172470: 'APEX LEGENDS', 271590: 'GTA V', 1086940: "BALDUR'S GATE 3", 367520: 'HOLLOW KNIGHT', 587620: 'ŌKAMI HD' };
const CS2_EXE = 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe';

let home;
let env;
let server;
let url;
let browser;

/** quorvel-dev beside the running server, on the same simulated PC. */
const pc = (...args) => execFileSync(dev, args, { env }).toString();

before(async () => {
  if (!dev) return;
  await mkdir(results, { recursive: true });
  home = await mkdtemp(join(tmpdir(), 'quorvel-games-'));
  const machine = JSON.parse(await readFile(defaultMachine, 'utf8'));
  machine.presentmon = { ...(machine.presentmon ?? {}), speed: 12 };
  await writeFile(join(home, 'machine.json'), JSON.stringify(machine));
  env = { ...process.env, QUORVEL_SIM_HOME: join(home, 'pc'), QUORVEL_SIM_MACHINE: join(home, 'machine.json') };
  server = spawn(dev, ['serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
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

async function openGames({ width = 1080, height = 700, theme = 'dark' } = {}) {
  const page = await browser.newPage({ viewport: { width, height }, locale: 'pt-BR' });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  await page.addInitScript((t) => {
    localStorage.setItem('quorvel.prefs', JSON.stringify({ theme: t }));
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
  }, theme);
  await standInImageCdn(page, { titles: STEAM_TITLES });
  await page.goto(`${url}#games`);
  await page.getByRole('heading', { level: 1, name: 'Jogos' }).waitFor();
  await page.locator('.game-card').first().waitFor({ timeout: 15_000 });
  return { page, problems, violations: () => page.evaluate(() => window.__violations) };
}

const card = (page, name) => page.locator('.game-card', { has: page.getByRole('heading', { name, exact: true }) });

async function openPanel(page, name) {
  await card(page, name).getByRole('button', { name: 'Otimizar' }).click();
  const panel = page.getByRole('dialog');
  await panel.getByRole('heading', { name, exact: true }).waitFor();
  return panel;
}

test('the default PC\'s library, in both themes', { skip: !dev }, async () => {
  const expected = JSON.parse(pc('invoke', 'list_games', '{"refresh":false}')).map((g) => g.name);
  for (const theme of ['dark', 'light']) {
    const { page, problems, violations } = await openGames({ theme });
    try {
      const names = await page.locator('.game-card h2').allTextContents();
      assert.deepEqual(names, expected);
      assert.ok(names.includes('Counter-Strike 2') && names.includes('Ōkami HD'), names.join(', '));
      // Steam games carry covers from the image CDN; the others show their initials.
      await card(page, 'Counter-Strike 2').locator('img').waitFor();
      assert.equal(await card(page, 'Fortnite').locator('.game-cover-initials').textContent(), 'F');
      await page.locator('.games-grid').evaluate((el) => el.scrollIntoView({ block: 'start' }));
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(results, `serve-games-${theme}.png`) });
      assert.deepEqual(await violations(), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});

test('a simulated game session shows live in the card and ends in an FPS proof with its bottleneck', { skip: !dev }, async () => {
  const { page, problems } = await openGames();
  try {
    // The automatic game session, switched on from the card: the PC's settings hold it.
    const master = page.getByRole('switch', { name: 'Sessão de Jogo automática' });
    await page.waitForFunction(() => !document.querySelector('[aria-label="Sessão de Jogo automática"]')?.disabled);
    if ((await master.getAttribute('aria-checked')) !== 'true') await master.click();
    await page.getByRole('switch', { name: 'Modo Partida no Wi-Fi' }).waitFor();
    assert.equal(JSON.parse(pc('invoke', 'get_settings')).autoBoost, true);

    // The game starts: within a tick of the session thread and a poll of the card, it is live.
    const pid = pc('process', 'start', 'cs2.exe', '--path', CS2_EXE, '--memory', '3.2 GiB', '--cpu', '240').trim();
    assert.match(pid, /^\d+$/);
    const live = page.getByRole('status').filter({ hasText: 'Counter-Strike 2 em sessão há' });
    await live.waitFor({ timeout: 20_000 });
    await page.getByText(/^Sessão de Jogo ativa: Counter-Strike 2/).waitFor();
    assert.match(await live.textContent(), /^Counter-Strike 2 em sessão há \d+ min( · congelados: .+)?( · \d+ apps no Modo Eficiência)?$/);
    await page.screenshot({ path: join(results, 'serve-games-session-live-dark.png') });

    // More than a minute of frames at the capture's pace, then the game ends.
    await page.waitForTimeout(9_000);
    pc('process', 'end', pid);
    await page.getByText(/^Counter-Strike 2 fechado após \d+ min\. Tudo voltou ao normal\.$/).waitFor({ timeout: 20_000 });
    const row = page.locator('.session-row').first();
    await row.waitFor({ timeout: 20_000 });
    assert.match(await row.textContent(), /^Counter-Strike 2/);
    assert.match(await row.locator('.session-row-fps').textContent(), /^\d+ FPS$/);
    await live.waitFor({ state: 'detached', timeout: 10_000 });
    const stored = JSON.parse(pc('invoke', 'list_sessions'));
    assert.equal(stored.length, 1);
    assert.ok(stored[0].fps.seconds >= 60, `a match long enough for the proof: ${stored[0].fps.seconds} s`);

    // The game's panel: the measured match is the proof's "before", and the bottleneck is named.
    const panel = await openPanel(page, 'Counter-Strike 2');
    const proof = panel.locator('.proof-section');
    await proof.getByText('Antes medido:').waitFor();
    assert.equal(
      await proof.locator('.proof-text').textContent(),
      `Antes medido: ${Math.round(stored[0].fps.avgFps)} FPS em média, ${Math.round(stored[0].fps.low1Fps)} FPS no 1% mais lento (1 partida). Agora aplique uma otimização e jogue de novo: o Quorvel compara sozinho.`,
    );
    const bottleneck = panel.locator('.bottleneck-card');
    await bottleneck.waitFor();
    assert.match(await bottleneck.locator('.boxed-head').textContent(), /1 partida medida · \d+ FPS em média$/);
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(results, 'serve-games-panel-proof-dark.png') });
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});
