// The tweaks page on the real application (quorvel-dev serve, the default simulated PC): each
// switch changes the PC's registry and puts it back, the elevation prompt included; the bulk
// actions hold every control while they run. Screenshots land in test-results/ (serve-tweaks-*).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { results } from '../support/screens.mjs';
import { dev, regValue, startServe } from '../support/serve.mjs';


let app;

before(async () => {
  if (!dev) return;
  await mkdir(results, { recursive: true });
  app = await startServe();
});

after(async () => {
  await app?.close();
});

// The registry values behind the tweaks the flow switches (the default PC has them all off).
const values = {
  gameMode: ['HKCU\\Software\\Microsoft\\GameBar', 'AutoGameModeEnabled'],
  gameDvr: ['HKCU\\System\\GameConfigStore', 'GameDVR_Enabled'],
  appCapture: ['HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR', 'AppCaptureEnabled'],
  gpuScheduling: ['HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers', 'HwSchMode'],
};
const registry = () => Object.fromEntries(Object.entries(values).map(([k, [key, name]]) => [k, regValue(app.tool, key, name)?.data ?? null]));

const GAME_MODE = 'Modo de Jogo do Windows';
const HAGS = 'Agendamento de GPU acelerado por hardware';

test('switches change the simulated PC and put it back; the bulk actions hold every control', { skip: !dev }, async () => {
  const { page, problems, violations } = await app.open({ hash: '#tweaks' });
  try {
    await page.getByRole('heading', { level: 1, name: 'Otimizações' }).waitFor();
    await page.getByRole('switch').nth(10).waitFor();
    assert.equal(await page.getByRole('switch').count(), 11);
    assert.deepEqual(
      await page.locator('.tweak-section h2').allTextContents(),
      ['Energia', 'Jogos', 'Gráficos', 'Mouse e teclado', 'Sistema', 'Rede'],
    );
    const before = registry();
    assert.equal(before.gameMode, 0, 'the default PC has Game Mode off');
    await page.screenshot({ path: join(results, 'serve-tweaks-dark.png') });

    const card = (name) => page.locator('.tweak-card', { has: page.getByRole('switch', { name, exact: true }) });
    const sw = (name) => page.getByRole('switch', { name, exact: true });

    // A per-user value, written at once.
    await sw(GAME_MODE).click();
    await page.getByText(`${GAME_MODE}: aplicado.`).waitFor();
    assert.equal(await sw(GAME_MODE).getAttribute('aria-checked'), 'true');
    assert.equal(await card(GAME_MODE).locator('.tweak-state').textContent(), 'Aplicado pelo Quorvel');
    assert.equal(registry().gameMode, 1);

    // A machine-wide value: the elevated instance writes it after the prompt (the default PC accepts).
    await sw(HAGS).click();
    await page.getByText(`${HAGS}: aplicado. Reinicie o PC para ativar.`).waitFor({ timeout: 20_000 });
    assert.equal(registry().gpuScheduling, 2);

    await sw(GAME_MODE).click();
    await page.getByText(`${GAME_MODE}: desfeito.`).waitFor();
    assert.equal(await card(GAME_MODE).locator('.tweak-state').textContent(), 'Desligado');
    assert.equal(registry().gameMode, 0);

    // The recommended set: while it runs, no switch and no button can be used.
    const controlsDisabled = () =>
      page.evaluate(async () => {
        const apply = [...document.querySelectorAll('.page-header button')].find((b) => b.textContent === 'Aplicar recomendadas');
        apply.click();
        await new Promise((r) => setTimeout(r, 0));
        return [...document.querySelectorAll('[role=switch], .page-header button')].map((b) => b.disabled);
      });
    const whileRunning = await controlsDisabled();
    assert.equal(whileRunning.length, 13);
    assert.ok(whileRunning.every(Boolean), `every control waits: ${whileRunning}`);
    await page.getByText('6 otimizações aplicadas.').waitFor({ timeout: 30_000 });
    assert.equal(await page.getByRole('button', { name: 'Aplicar recomendadas' }).isDisabled(), true);
    assert.deepEqual(
      { gameMode: registry().gameMode, gameDvr: registry().gameDvr, appCapture: registry().appCapture },
      { gameMode: 1, gameDvr: 0, appCapture: 0 },
    );
    await page.screenshot({ path: join(results, 'serve-tweaks-applied-dark.png') });

    // Everything back as it was, after the confirmation.
    await page.getByRole('button', { name: 'Desfazer tudo' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Desfazer todas as otimizações?').waitFor();
    await page.waitForTimeout(400); // the dialog's fade-in
    await page.screenshot({ path: join(results, 'serve-tweaks-confirm-dark.png') });
    await dialog.getByRole('button', { name: 'Desfazer tudo' }).click();
    await page.getByText('Tudo foi desfeito. O PC voltou às configurações anteriores.').waitFor({ timeout: 30_000 });
    assert.deepEqual(registry(), before);
    assert.equal(await page.getByRole('button', { name: 'Desfazer tudo' }).isDisabled(), true);
    assert.equal(await page.locator('.tweak-state', { hasText: 'Aplicado pelo Quorvel' }).count(), 0);

    assert.deepEqual(await violations(), []);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('screenshots: both themes, wide and narrow', { skip: !dev }, async () => {
  for (const [theme, width, height] of [
    ['light', 1080, 700],
    ['dark', 1280, 800],
    ['light', 1280, 800],
  ]) {
    const { page, problems } = await app.open({ hash: '#tweaks', theme, width, height });
    try {
      await page.getByRole('switch').nth(10).waitFor();
      const overflow = await page.evaluate(() => document.querySelector('.shell-main').scrollWidth - document.querySelector('.shell-main').clientWidth);
      assert.equal(overflow, 0, `no horizontal scroll at ${width} px`);
      await page.screenshot({ path: join(results, `serve-tweaks-${theme}-${width}.png`) });
      await page.evaluate(() => document.querySelector('.shell-main').scrollTo(0, 10_000));
      await page.screenshot({ path: join(results, `serve-tweaks-${theme}-${width}-bottom.png`) });
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});
