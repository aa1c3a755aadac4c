// A Windows user's first day, as the README's Windows section tells it: quorvel-account-service.exe
// and quorvel-dev.exe serve started in a fresh prefix, each with no more than the README gives
// them, and the interface in Debian's Chromium through the real screens: the sign-in card, a
// sign-up with the terms read and accepted, the code from the service's outbox (and the same code
// on its console), the tour, the start page with the PC's live metrics; signing out and in again;
// serve restarted, the session kept. ctest runs this file in a network namespace of its own with
// only the loopback up, so no packet can leave 127.0.0.1 and the fixed ports the build names
// are this test's alone. Needs the Windows build (QUORVEL_WINDOWS_BUILD, with its deployment
// file in QUORVEL_DEPLOY_CONFIG); without it the test is skipped.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { readDeployConfig } from '../../ui/scripts/deploy.mjs';
import { launchChromium } from '../../ui/tests/support/chromium.mjs';
import { results } from '../../ui/tests/support/screens.mjs';
import { build, devExe, WINE, windowsPc } from './windows-pc.mjs';

const serviceExe = build && join(build, 'tools', 'account-service', 'quorvel-account-service.exe');
const deployFile = process.env.QUORVEL_DEPLOY_CONFIG;
const skip = !build || !deployFile;
// The port the README gives serve, so that the page's address (and its storage) outlives a restart.
const SERVE_PORT = 8792;
const WAIT = 30_000;

const user = { name: 'Joana Prado', email: 'joana.prado@example.com', password: 'Primeira2026' };

/** A program of the prefix with its console read line by line; { lines, next(pattern), stop() }. */
function startConsoleProgram(pc, program, args) {
  const child = spawn(WINE, [program, ...args], { env: pc.env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const lines = [];
  const waiting = [];
  createInterface({ input: child.stdout }).on('line', (raw) => {
    const line = raw.replace(/\r$/, '');
    lines.push(line);
    for (const w of [...waiting]) {
      const found = line.match(w.pattern);
      if (found) {
        waiting.splice(waiting.indexOf(w), 1);
        w.resolve(found);
      }
    }
  });
  return {
    lines,
    /** The first line (printed so far or to come) that matches, as its match. */
    next(pattern, what) {
      const found = lines.map((l) => l.match(pattern)).find(Boolean);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${what} did not come within ${WAIT / 1000} s: ${lines.join('\n')}`)), WAIT);
        const entry = { pattern, resolve: (m) => (clearTimeout(timer), resolve(m)) };
        waiting.push(entry);
        exited.then((code) => {
          clearTimeout(timer);
          reject(new Error(`${program} ended (${code}) before ${what}: ${lines.join('\n')}`));
        });
      });
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill();
      const hard = setTimeout(() => child.kill('SIGKILL'), 10_000);
      await exited;
      clearTimeout(hard);
    },
  };
}

let pc;
let service;
let serve;
let browser;
let outbox;

const startServe = async () => {
  const program = startConsoleProgram(pc, devExe, ['serve', '--port', String(SERVE_PORT)]);
  const [url] = await program.next(/http:\/\/127\.0\.0\.1:\d+\/\?quorvel-bridge-token=[0-9a-f]+/, 'the address of serve');
  return { ...program, url };
};

before(async () => {
  if (skip) return;
  await mkdir(results, { recursive: true });
  pc = await windowsPc();
  const { localAppData } = await pc.folders();
  outbox = pc.unixPath(`${localAppData}\\quorvel-account\\outbox.jsonl`);
  service = startConsoleProgram(pc, serviceExe, []);
  serve = await startServe();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close().catch(() => {});
  await serve?.stop();
  await service?.stop();
  await pc?.close();
});

/** The code of the last sign-up e-mail to `to` in the service's outbox, once one is there. */
async function outboxCode(page, to) {
  for (;;) {
    let text = '';
    try {
      text = await readFile(outbox, 'utf8');
    } catch {
      text = '';
    }
    const mail = text
      .split('\n')
      .filter(Boolean)
      .map((l) => JSON.parse(l))
      .filter((m) => m.to === to && m.kind === 'signup')
      .at(-1);
    if (mail) return mail.code;
    await page.waitForTimeout(100);
  }
}

const title = (page, text) => page.getByRole('heading', { level: 1, name: text, exact: true }).waitFor();
const sidebar = (page) => page.getByRole('navigation', { name: 'Páginas' });
const sparklinePoints = (page) =>
  page.evaluate(() => (document.querySelector('.sparkline path:last-child')?.getAttribute('d') ?? '').split('L').length);

async function signIn(page) {
  await title(page, 'Bem-vindo de volta');
  await page.getByPlaceholder('E-mail').fill(user.email);
  await page.getByPlaceholder('Senha', { exact: true }).fill(user.password);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
}

test('a Windows user signs up against the local service, reaches the live start page, signs out and in, and keeps the session across a restart of serve', { skip, timeout: 240_000 }, async () => {
  // The service listens where the build's interface looks for it, from %LOCALAPPDATA%.
  const { accountOrigin } = readDeployConfig(deployFile);
  const [, origin] = await service.next(/^quorvel-account-service: (http:\/\/127\.0\.0\.1:\d+)$/, 'the service address');
  assert.equal(origin, accountOrigin);
  const [, dataFolder] = await service.next(/^ {2}data folder: +(.*)$/, 'the data folder');
  assert.equal(dataFolder, `${(await pc.folders()).localAppData}\\quorvel-account`);
  assert.equal(new URL(serve.url).port, String(SERVE_PORT));

  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'pt-BR' });
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT);
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  page.on('response', (r) => r.status() >= 400 && problems.push(`${r.status()} ${r.request().method()} ${r.url()}`));
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
  });
  await page.goto(serve.url);

  // Sign-up, the terms read from the card and accepted.
  await title(page, 'Bem-vindo de volta');
  await page.getByRole('button', { name: 'Criar conta grátis' }).click();
  await title(page, 'Crie sua conta grátis');
  await page.getByPlaceholder('Seu nome').fill(user.name);
  await page.getByPlaceholder('E-mail').fill(user.email);
  await page.getByPlaceholder('Crie uma senha (mín. 8 caracteres)').fill(user.password);
  await page.locator('.agreement').getByRole('button', { name: 'Termos de Uso' }).click();
  const terms = page.getByRole('dialog', { name: 'Termos de Uso' });
  await terms.getByRole('button', { name: 'Fechar' }).click();
  await terms.waitFor({ state: 'detached' });
  await page.getByRole('checkbox', { name: /^Tenho 18 anos ou mais/ }).check();
  await page.getByRole('button', { name: 'Criar conta', exact: true }).click();

  // The code: in the outbox under %LOCALAPPDATA%, and the same on the service's console.
  await title(page, 'Confirme seu e-mail');
  const code = await outboxCode(page, user.email);
  assert.match(code, /^\d{6}$/);
  const [, printed] = await service.next(new RegExp(`e-mail to ${user.email.replace(/\./g, '\\.')}: code (\\d{6})`), 'the code on the console');
  assert.equal(printed, code);
  await page.getByPlaceholder('Código recebido por e-mail').fill(code);
  await page.getByRole('button', { name: 'Confirmar e entrar' }).click();

  // The tour, once, to its end.
  await page.getByRole('dialog', { name: 'Tutorial: Bem-vindo ao Quorvel' }).waitFor();
  await page.keyboard.press('ArrowRight');
  await page.getByRole('dialog', { name: 'Tutorial: Início' }).waitFor();
  for (let i = 1; i < 8; i++) await page.keyboard.press('ArrowRight');
  await page.getByRole('dialog', { name: 'Tutorial: Configurações' }).waitFor();
  await page.keyboard.press('Enter');
  await page.getByRole('dialog').waitFor({ state: 'detached' });

  // The start page: the user's name, and the processor and memory read live from Windows.
  await sidebar(page).getByRole('button', { name: 'Início' }).click();
  await page.locator('.dash-meters').waitFor();
  assert.equal(await page.locator('.user-card .user-name').textContent(), user.name);
  await page.waitForFunction(() => document.querySelectorAll('.dash-meters .meter-value small').length >= 2);
  const first = await sparklinePoints(page);
  await page.waitForFunction(
    (n) => (document.querySelector('.sparkline path:last-child')?.getAttribute('d') ?? '').split('L').length > n,
    first,
  );
  const details = await page.evaluate(() => [...document.querySelectorAll('.meter-detail')].map((e) => e.textContent));
  assert.match(details[1], /^\d+,\d GB de \d+,\d GB$/);
  await page.locator('.hero-score').waitFor();
  await page.screenshot({ path: join(results, 'windows-accounts-start.png'), animations: 'disabled' });

  // Signing out leaves no session behind; signing in again reaches the start page, no tour.
  await sidebar(page).getByRole('button', { name: 'Configurações' }).click();
  await page.getByRole('navigation', { name: 'Seções das configurações' }).getByRole('button', { name: 'Conta' }).click();
  await page.getByRole('button', { name: 'Sair', exact: true }).click();
  await title(page, 'Bem-vindo de volta');
  assert.equal(await page.evaluate(() => localStorage.getItem('quorvel.session') ?? sessionStorage.getItem('quorvel.session')), null);
  await signIn(page);
  await sidebar(page).waitFor();
  await page.screenshot({ path: join(results, 'windows-accounts-signed-in-again.png'), animations: 'disabled' });
  await sidebar(page).getByRole('button', { name: 'Início' }).click();
  await page.locator('.dash-meters').waitFor();
  assert.equal(await page.getByRole('dialog').count(), 0);

  // serve restarted on its port (the tab left meanwhile, whose calls would fail while serve is
  // down): the page at its new address opens signed in.
  const pageOrigin = new URL(page.url()).origin;
  await page.goto('about:blank');
  await serve.stop();
  serve = await startServe();
  assert.equal(new URL(serve.url).origin, pageOrigin);
  await page.goto(serve.url);
  await page.locator('.dash-meters').waitFor();
  assert.equal(await page.locator('.user-card .user-name').textContent(), user.name);
  assert.equal(await page.getByRole('heading', { level: 1, name: 'Bem-vindo de volta' }).count(), 0);

  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  assert.deepEqual(problems, []);
  await context.close();
});
