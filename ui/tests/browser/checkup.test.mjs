// The diagnostics page in Debian's headless Chromium against the test server, in the states the
// real side passes through too quickly to catch: the scanning card while the first check-up
// runs, then the report, then a rescan with the old report still on screen. Screenshots of each
// state in both themes land in test-results/ (diagnostics-*).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startBridgeServer } from '../support/bridge-server.mjs';
import { chromiumArgs, CHROMIUM } from '../support/chromium.mjs';
import { contentPolicy } from '../support/content-policy.mjs';
import { pcCommands, scanReport } from '../support/pc.mjs';
import { results, shoot } from '../support/screens.mjs';
import { openSignedIn } from '../support/signed-in.mjs';

const dist = fileURLToPath(new URL('../../dist', import.meta.url));

let server;
let browser;
/** Check-ups asked for and not answered yet: the test answers them. */
const waiting = [];

before(async () => {
  await mkdir(results, { recursive: true });
  server = await startBridgeServer({
    root: dist,
    contentPolicy,
    pollTimeoutMs: 1_000,
    commands: { ...pcCommands(), get_scan: () => new Promise((resolve) => waiting.push(resolve)) },
  });
  browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs });
});

after(async () => {
  for (const answer of waiting.splice(0)) answer(scanReport);
  await browser?.close();
  await server?.close();
});

async function answerScan(report) {
  while (waiting.length === 0) await new Promise((r) => setTimeout(r, 20));
  waiting.shift()(report);
}

test('scanning, the report and a rescan, in both themes', { timeout: 60_000 }, async () => {
  for (const theme of ['dark', 'light']) {
    const page = await browser.newPage({ viewport: { width: 1080, height: 700 }, locale: 'pt-BR' });
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    page.on('console', (m) => m.type() === 'error' && !/Failed to load resource/.test(m.text()) && problems.push(m.text()));
    await openSignedIn(page);
    await page.addInitScript((t) => localStorage.setItem('quorvel.prefs', JSON.stringify({ theme: t })), theme);
    try {
      await page.goto(`${server.origin}/?quorvel-bridge-token=${server.token}#diagnostics`);
      await page.getByText('Procurando o que está limitando o seu FPS.').waitFor();
      // The steps advance every 850 ms; after a few, some are done and one is active.
      await page.waitForFunction(() => document.querySelectorAll('.scan-step.done').length >= 2);
      assert.equal(await page.locator('.scan-step.active').count(), 1);
      await page.screenshot({ path: join(results, `diagnostics-scanning-${theme}.png`) });

      await answerScan(scanReport);
      await page.getByText('4 problemas encontrados').waitFor();
      assert.equal(await page.locator('.scanning-card').count(), 0);
      assert.deepEqual(await page.locator('.diag-section h2').allTextContents(), [
        'Custando FPS agora',
        'Saúde do PC',
        'Em ordem',
      ]);
      await shoot(page, `diagnostics-${theme}`);

      await page.getByRole('button', { name: 'Analisar de novo' }).click();
      await page.getByText('Atualizando…').waitFor();
      assert.equal(await page.getByRole('button', { name: 'Analisar de novo' }).isDisabled(), true);
      await page.screenshot({ path: join(results, `diagnostics-rescan-${theme}.png`) });
      await answerScan({ ...scanReport, findings: scanReport.findings.slice(1) });
      await page.getByText('3 problemas encontrados').waitFor();
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  }
});
