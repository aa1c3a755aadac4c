// The games page on the real application: `quorvel-dev serve` on a fresh simulated PC (the
// default gaming desktop, its frame-capture tool running 50 times faster so that a few seconds of
// play measure more than a minute of frames), in Debian's headless Chromium, with the PC's game
// files and stored sessions checked afterwards. Without QUORVEL_DEV (ctest sets it) it is skipped.
// Every wait is bounded and each test has its own time limit, so a hang fails instead of holding
// the run; the server and the browser are closed on every path.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { standInImageCdn, steamTitles } from '../support/image-cdn.mjs';
import { machineFile, results } from '../support/screens.mjs';
import { dev, startServe } from '../support/serve.mjs';

const CS2_EXE = 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe';
const DOTA_EXE = 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\dota 2 beta\\game\\bin\\win64\\dota2.exe';
const DOTA_VIDEO = 'C:\\Program Files (x86)\\Steam\\userdata\\160118028\\570\\local\\cfg\\video.txt';
// Rainbow Six Siege X keeps its frame-rate cap in its own settings file, so its panel gets the
// FPS-cap row; the test's PC has it installed through the Ubisoft launcher.
const R6_FOLDER = "C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games\\Tom Clancy's Rainbow Six Siege";
const R6_SETTINGS = 'C:\\Users\\Jogador\\Documents\\My Games\\Rainbow Six - Siege\\3c2b5a4e-7f10-4f8e-9a53-0e1d2c3b4a59\\GameSettings.ini';
const R6_TEXT = [
  '[QUALITY]', 'OverallQualityLevelName=High', '',
  '[CUSTOM_QUALITY]', 'Reflection=2', 'AO=1', 'LensEffects=1', 'DOF=1', 'VFX=2', '',
  '[DISPLAY_SETTINGS]', 'VSync=1', 'FPSLimit=0', '',
].join('\r\n');

let folder;
let app;
/** quorvel-dev beside the running server, on the same simulated PC. */
const pc = (...args) => app.tool(...args);

before(async () => {
  if (!dev) return;
  folder = await mkdtemp(join(tmpdir(), 'quorvel-games-'));
  const machine = JSON.parse(await readFile(machineFile('default.json'), 'utf8'));
  machine.presentmon = { ...(machine.presentmon ?? {}), speed: 50 };
  machine.registry['HKLM\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\635'] = { InstallDir: R6_FOLDER };
  machine.files[`${R6_FOLDER}\\RainbowSix.exe`] = { size: 2097152 };
  machine.files[R6_SETTINGS] = { text: R6_TEXT };
  await writeFile(join(folder, 'machine.json'), JSON.stringify(machine));
  app = await startServe({ machine: join(folder, 'machine.json') });
});

after(async () => {
  await app?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

async function openGames({ theme = 'dark' } = {}) {
  const opened = await app.open({
    theme,
    hash: '#games',
    prepare: (page) => standInImageCdn(page, { titles: steamTitles }),
  });
  await opened.page.getByRole('heading', { level: 1, name: 'Jogos' }).waitFor();
  await opened.page.locator('.game-card').first().waitFor({ timeout: 15_000 });
  return opened;
}

/** Closes the toasts on show (the start-up scan's among them) so that they hide nothing in a screenshot. */
async function closeToasts(page) {
  for (const close of await page.getByRole('button', { name: 'Fechar aviso' }).all()) await close.click({ timeout: 2_000 }).catch(() => {});
}

const card = (page, name) => page.locator('.game-card', { has: page.getByRole('heading', { name, exact: true }) });

async function openPanel(page, name) {
  await card(page, name).getByRole('button', { name: 'Otimizar' }).click();
  const panel = page.getByRole('dialog');
  await panel.getByRole('heading', { name, exact: true }).waitFor();
  await panel.locator('.panel-status').waitFor({ timeout: 15_000 });
  await page.waitForTimeout(300); // the drawer's slide-in, before any screenshot
  return panel;
}

async function closePanel(page) {
  await page.getByRole('dialog').getByRole('button', { name: 'Fechar', exact: true }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}

/** A configuration file of the simulated PC, read from its drive folder. */
const gameFile = (winPath) => readFile(pc('machine', 'path', winPath).trim(), 'utf8');
const editGameFile = async (winPath, edit) => {
  const path = pc('machine', 'path', winPath).trim();
  await writeFile(path, edit(await readFile(path, 'utf8')));
};

/** Polls `probe` until it answers something truthy, for at most `ms`; answers that value. */
async function until(probe, what, ms = 15_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not within ${ms / 1000} s`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// Each test's own limit: a guard against a hang, with room for a loaded machine. The session
// test alone waits for two of the session thread's 5 s ticks, the play and the state file's
// saves; on a busy disk the flows take several times what they take on a quiet machine. Three
// of them stay within ctest's 300 s for the file.
const HANG_LIMIT_MS = 90_000;

// Seconds of play: at the capture's pace, more than the minute of frames a proof needs.
const PLAY_MS = 2_000;

/**
 * One match of Counter-Strike 2 on the simulated PC: live in the card once the session thread
 * has seen it, a few seconds of play, then the game ends and its summary is stored. The page is
 * read again (the card's history polls only every 15 s) and the history's row is this match.
 * Answers the stored summary.
 */
async function playCs2(page) {
  const pid = pc('process', 'start', 'cs2.exe', '--path', CS2_EXE, '--memory', '3.2 GiB', '--cpu', '240').trim();
  assert.match(pid, /^\d+$/);
  const live = page.getByRole('status').filter({ hasText: 'Counter-Strike 2 em sessão há' });
  await live.waitFor({ timeout: 15_000 });
  const started = Date.now(); // the capture began before the card saw the session
  assert.match(await live.textContent(), /^Counter-Strike 2 em sessão há \d+ min( · congelados: .+)?( · \d+ apps no Modo Eficiência)?$/);
  await closeToasts(page);
  await page.screenshot({ path: join(results, 'serve-games-session-live-dark.png') });
  await page.waitForTimeout(Math.max(0, PLAY_MS - (Date.now() - started)));
  pc('process', 'end', pid);
  const [stored] = await until(() => {
    const sessions = JSON.parse(pc('invoke', 'list_sessions'));
    return sessions.length > 0 && sessions;
  }, 'the match stored');
  assert.equal(stored.game, 'Counter-Strike 2');
  assert.ok(stored.fps.seconds >= 60, `a match long enough for the proof: ${stored.fps.seconds} s`);
  await page.reload();
  await page.locator('.session-row').waitFor({ timeout: 10_000 });
  assert.equal(await live.count(), 0);
  const row = page.locator('.session-row');
  assert.match(await row.textContent(), /^Counter-Strike 2/);
  assert.equal(await row.locator('.session-row-fps').textContent(), `${Math.round(stored.fps.avgFps)} FPS`);
  return stored;
}

test('the default PC\'s library, in both themes', { skip: !dev, timeout: HANG_LIMIT_MS }, async () => {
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
      await closeToasts(page);
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(results, `serve-games-${theme}.png`) });
      assert.deepEqual(await violations(), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});

test('a profile applies and reverts from the panel, on the game\'s own files', { skip: !dev, timeout: HANG_LIMIT_MS }, async () => {
  const { page, problems } = await openGames();
  try {
    // Rainbow Six Siege X's file holds the frame-rate cap: with G-Sync/FreeSync on the 60 Hz the
    // monitor runs at, the panel adds the cap row (57) and the apply writes it into the file.
    const r6Before = await gameFile(R6_SETTINGS);
    let panel = await openPanel(page, 'Rainbow Six Siege X');
    const capRow = panel.locator('tr[title="fps-cap"]');
    await capRow.waitFor();
    assert.deepEqual(await capRow.locator('td').allTextContents(), ['Limite de FPS (3 abaixo do monitor, com G-Sync/FreeSync)', '0', '', '57']);
    await page.screenshot({ path: join(results, 'serve-games-panel-cap-dark.png') });
    await panel.getByRole('button', { name: /^Aplicar \d+ ajustes$/ }).click();
    await page.getByText('Rainbow Six Siege X otimizado. Abra o jogo para ver a diferença.').waitFor({ timeout: 20_000 });
    await panel.getByText('Otimizado pelo Quorvel').waitFor();
    await panel.getByRole('button', { name: 'Configurações aplicadas' }).waitFor();
    const r6After = await gameFile(R6_SETTINGS);
    assert.match(r6After, /^VSync=0\r$/m);
    assert.match(r6After, /^FPSLimit=57\r$/m);
    assert.match(r6After, /^Reflection=0\r$/m);
    await panel.evaluate((el) => el.scrollTo(0, 0));
    await page.screenshot({ path: join(results, 'serve-games-panel-applied-dark.png') });
    await panel.getByRole('button', { name: 'Restaurar originais' }).click();
    await page.getByText('Configurações originais restauradas.').waitFor({ timeout: 20_000 });
    await panel.getByText('Não otimizado').waitFor();
    assert.equal(await gameFile(R6_SETTINGS), r6Before, 'the file is back byte for byte');
    await closePanel(page);

    // Dota 2: applied, then rewritten by hand (as the game's menu would): the panel shows the
    // drift, the page's banner re-applies it, and the original comes back on revert.
    const dotaBefore = await gameFile(DOTA_VIDEO);
    panel = await openPanel(page, 'Dota 2');
    await panel.getByRole('button', { name: /^Aplicar \d+ ajustes?$/ }).click();
    await panel.getByText('Otimizado pelo Quorvel').waitFor({ timeout: 20_000 });
    assert.match(await gameFile(DOTA_VIDEO), /"setting\.mat_vsync"\t\t"0"/);
    await closePanel(page);
    await editGameFile(DOTA_VIDEO, (text) => text.replace('"setting.r_ssao"\t\t"0"', '"setting.r_ssao"\t\t"1"'));
    panel = await openPanel(page, 'Dota 2');
    await panel.getByText('O jogo desfez 1 ajuste do Quorvel.').waitFor();
    assert.equal(await panel.locator('.edits.drifted tr:not(.matches) .edit-current').allTextContents().then((v) => v.length), 1);
    await page.screenshot({ path: join(results, 'serve-games-panel-drift-dark.png') });
    await closePanel(page);
    const banner = page.locator('.drift-banners .banner', { hasText: 'Dota 2 desfez 1 ajuste do Quorvel' });
    await banner.waitFor();
    assert.match(await banner.textContent(), /\(oclusão de ambiente\)/);
    await banner.getByRole('button', { name: 'Reaplicar' }).click();
    await page.getByText('Dota 2: ajustes do Quorvel de volta.').waitFor({ timeout: 20_000 });
    await banner.waitFor({ state: 'detached' });
    assert.match(await gameFile(DOTA_VIDEO), /"setting\.r_ssao"\t\t"0"/);

    // While the game runs, the panel says so and keeps its files as they are.
    const pid = pc('process', 'start', 'dota2.exe', '--path', DOTA_EXE).trim();
    panel = await openPanel(page, 'Dota 2');
    await panel.getByText('O jogo está aberto.').waitFor();
    assert.equal(await panel.getByRole('button', { name: 'Restaurar originais' }).isDisabled(), true);
    assert.equal(await panel.getByRole('switch', { name: 'Usar placa dedicada' }).isDisabled(), false);
    await page.screenshot({ path: join(results, 'serve-games-panel-running-dark.png') });
    await closePanel(page);
    pc('process', 'end', pid);

    panel = await openPanel(page, 'Dota 2');
    await panel.getByRole('button', { name: 'Restaurar originais' }).click();
    await panel.getByText('Não otimizado').waitFor({ timeout: 20_000 });
    assert.equal(await gameFile(DOTA_VIDEO), dotaBefore, 'the file is back byte for byte');
    await closePanel(page);

    // VALORANT's rules forbid editing its files: the panel only advises.
    panel = await openPanel(page, 'VALORANT');
    await panel.getByText('Modo consultor.').waitFor();
    assert.equal(await panel.getByRole('button', { name: /^Aplicar/ }).count(), 0);
    await page.screenshot({ path: join(results, 'serve-games-panel-read-only-dark.png') });
    await closePanel(page);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('a simulated game session shows live in the card and ends in an FPS proof with its bottleneck', { skip: !dev, timeout: HANG_LIMIT_MS }, async () => {
  const { page, problems } = await openGames();
  try {
    // The automatic game session, switched on from the card: the PC's settings hold it.
    const master = page.getByRole('switch', { name: 'Sessão de Jogo automática' });
    await page.waitForFunction(() => !document.querySelector('[aria-label="Sessão de Jogo automática"]')?.disabled);
    if ((await master.getAttribute('aria-checked')) !== 'true') await master.click();
    await page.getByRole('switch', { name: 'Modo Partida no Wi-Fi' }).waitFor();
    // The card shows a change as made before the application has answered (and saved) it.
    await until(() => JSON.parse(pc('invoke', 'get_settings')).autoBoost === true, 'the automatic session saved');

    // A match before any change: live in the card, then a summary with its frame figures.
    const first = await playCs2(page);
    await closeToasts(page);
    await page.locator('.session-row').scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(results, 'serve-games-session-history-dark.png') });

    // The game's panel: the measured match is the proof's "before", and the bottleneck is named.
    const panel = await openPanel(page, 'Counter-Strike 2');
    const proof = panel.locator('.proof-section');
    await proof.getByText('Antes medido:').waitFor();
    assert.equal(
      await proof.locator('.proof-text').textContent(),
      `Antes medido: ${Math.round(first.fps.avgFps)} FPS em média, ${Math.round(first.fps.low1Fps)} FPS no 1% mais lento (1 partida). Agora aplique uma otimização e jogue de novo: o Quorvel compara sozinho.`,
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
