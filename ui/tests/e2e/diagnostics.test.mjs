// The check-up on the real application (quorvel-dev serve) in Debian's headless Chromium: the
// default PC's report on the start page and the diagnostics page, a rescan, the monitor fix and
// its undo (the simulated PC's display mode checked each time); on the never-tuned desktop an
// administrator fix accepted at the elevation prompt, which changes the PC and leaves the report;
// declined, nothing changes. Screenshots land in test-results/ (serve-diagnostics-*). Without
// QUORVEL_DEV (ctest sets it), or on a build that answers get_scan as not available yet, the
// tests are skipped and say why.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { machineFile, shoot } from '../support/screens.mjs';
import { dev, regValue, startServe } from '../support/serve.mjs';

// One server and one browser per machine, closed when its flow ends; a flow cut off by its
// time-out leaves its server to the final sweep.
const running = new Set();
after(async () => {
  for (const app of running) await app.close();
});

async function withServe(options, flow) {
  const app = await startServe(options);
  running.add(app);
  try {
    await flow(app);
  } finally {
    running.delete(app);
    await app.close();
  }
}

/** Why the flows cannot run here: no developer tool, or a build whose check-up is not in yet. */
function missing() {
  if (!dev) return 'QUORVEL_DEV is not set';
  const home = mkdtempSync(join(tmpdir(), 'quorvel-probe-'));
  try {
    execFileSync(dev, ['invoke', 'get_scan', '{"refresh":false}'], {
      env: { ...process.env, QUORVEL_SIM_HOME: home },
      stdio: ['ignore', 'ignore', 'pipe'],
      timeout: 30_000,
    });
    return false;
  } catch (e) {
    const said = e.stderr?.toString() ?? '';
    if (said.includes('ainda não está disponível')) return 'this build has no check-up yet';
    throw e;
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

// Every flow ends on its own, whatever hangs.
const bounded = { skip: missing(), timeout: 60_000 };

const sectionTitles = (page) => page.locator('.diag-section h2').allTextContents();
const findingTitles = (page) => page.locator('.finding-title').allTextContents();

/** The refresh rate the default PC's first display runs at now: its machine file's until changed. */
async function displayHz(app) {
  const changed = await readFile(join(app.home, 'pc', 'displays.json'), 'utf8').catch(() => null);
  if (changed) return Object.values(JSON.parse(changed))[0].hz;
  return JSON.parse(await readFile(machineFile('default.json'), 'utf8')).displays[0].mode.hz;
}

/** Clicks "Analisar de novo" and says whether the old report stayed up, marked as updating. */
const rescanKeepsReport = (page) =>
  page.evaluate(async () => {
    const button = [...document.querySelectorAll('.page-header button')].find((b) => b.textContent === 'Analisar de novo');
    button.click();
    await new Promise((r) => setTimeout(r, 0));
    return {
      disabled: button.disabled,
      updating: document.querySelector('.diag-updating')?.textContent.trim() ?? null,
      summary: document.querySelector('.diag-summary-title')?.textContent ?? null,
    };
  });

/** How many elevation prompts the simulated PC has shown. */
const prompts = (app) => app.tool('elevated', 'prompts').trim().split('\n').filter(Boolean).length;

test('the default PC: its report on both pages, a rescan, and the monitor fix with its undo', bounded, () =>
  withServe({}, async (app) => {
    const { page, problems, violations } = await app.open();
    try {
      // The start page: the score and the heaviest problems of the report the warm-up built.
      await page.getByRole('heading', { level: 1, name: /problemas? (está|estão) custando FPS$/ }).waitFor({ timeout: 20_000 });
      await page.getByText('O que mais pesa no seu PC').waitFor();
      await shoot(page, 'serve-dashboard-report-dark');

      await page.getByRole('navigation', { name: 'Páginas' }).getByRole('button', { name: /^Diagnóstico/ }).click();
      await page.locator('.diag-summary').waitFor();
      assert.deepEqual(await sectionTitles(page), ['Custando FPS agora', 'Saúde do PC', 'Pode melhorar', 'Em ordem']);
      assert.match(await page.locator('.diag-summary-line').textContent(), /^.+ · \d+ sugestões · \d+ itens em ordem$/);

      const before = await page.locator('.diag-summary-title').textContent();
      assert.deepEqual(await rescanKeepsReport(page), { disabled: true, updating: 'Atualizando…', summary: before });
      await page.locator('.diag-updating').waitFor({ state: 'detached', timeout: 20_000 });
      assert.equal(await page.getByRole('button', { name: 'Analisar de novo' }).isDisabled(), false);

      // The monitor at 60 Hz that can do 144: one click, and the next report no longer has it.
      assert.equal(await displayHz(app), 60);
      const sixty = page.locator('.finding', { hasText: 'Monitor em 60 Hz, mas ele suporta 144 Hz' });
      await sixty.getByRole('button', { name: 'Ativar 144 Hz' }).click();
      const toast = page.locator('.toast', { hasText: 'agora em 144 Hz.' });
      await toast.waitFor({ timeout: 20_000 });
      await sixty.waitFor({ state: 'detached', timeout: 20_000 });
      assert.equal(await displayHz(app), 144);
      assert.ok((await findingTitles(page)).includes('Monitor na taxa máxima (144 Hz)'), 'the monitor is now fine');
      // "Desfazer" puts the old rate back, and the report finds the monitor at 60 Hz again.
      await toast.getByRole('button', { name: 'Desfazer' }).click();
      await sixty.waitFor({ timeout: 20_000 });
      assert.equal(await displayHz(app), 60);

      assert.deepEqual(await violations(), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
    for (const theme of ['dark', 'light']) {
      const shown = await app.open({ hash: '#diagnostics', theme });
      try {
        await shown.page.locator('.diag-summary').waitFor({ timeout: 20_000 });
        await shoot(shown.page, `serve-diagnostics-${theme}`);
        assert.deepEqual(shown.problems, []);
      } finally {
        await shown.page.close();
      }
    }
  }));

const WU = ['HKLM\\SYSTEM\\CurrentControlSet\\Services\\wuauserv', 'Start'];
const windowsUpdate = (page) => page.locator('.finding', { hasText: 'Windows Update desativado' });

test('an administrator fix accepted at the prompt changes the PC and leaves the report', bounded, () =>
  withServe({ machine: machineFile('desktop-problems.json') }, async (app) => {
    const { page, problems } = await app.open({ hash: '#diagnostics' });
    try {
      const wu = windowsUpdate(page);
      await wu.waitFor({ timeout: 20_000 });
      assert.equal(regValue(app.tool, ...WU)?.data, 4);
      const fix = wu.getByRole('button', { name: 'Reativar' });
      assert.equal(await fix.getAttribute('title'), 'O Windows vai pedir permissão de administrador');
      const asked = prompts(app);
      await fix.click();
      await page.locator('.toast', { hasText: 'Windows Update reativado.' }).waitFor({ timeout: 20_000 });
      await wu.waitFor({ state: 'detached', timeout: 20_000 });
      // One prompt, accepted; the service starts again with Windows.
      assert.equal(prompts(app), asked + 1);
      assert.equal(regValue(app.tool, ...WU)?.data, 3);
      await shoot(page, 'serve-diagnostics-fixed-dark');
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }));

test('declined at the prompt: the refusal is said, and the PC and the report stay as they were', bounded, async () => {
  // The never-tuned desktop, whose user declines the elevation prompt.
  const folder = await mkdtemp(join(tmpdir(), 'quorvel-machine-'));
  try {
    const machine = JSON.parse(await readFile(machineFile('desktop-problems.json'), 'utf8'));
    machine.user.elevation = 'decline';
    const file = join(folder, 'desktop-problems-declined.json');
    await writeFile(file, JSON.stringify(machine));
    await withServe({ machine: file }, async (app) => {
      const { page, problems } = await app.open({ hash: '#diagnostics' });
      try {
        const wu = windowsUpdate(page);
        await wu.waitFor({ timeout: 20_000 });
        await wu.getByRole('button', { name: 'Reativar' }).click();
        await page.locator('.toast-error', { hasText: 'Permissão de administrador negada.' }).waitFor({ timeout: 20_000 });
        assert.equal(await wu.count(), 1);
        assert.equal(await wu.getByRole('button', { name: 'Reativar' }).isDisabled(), false);
        assert.equal(regValue(app.tool, ...WU)?.data, 4);
        await shoot(page, 'serve-diagnostics-declined-dark');
        assert.deepEqual(problems, []);
      } finally {
        await page.close();
      }
    });
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
});
