// The account screens and the settings page on the real application (quorvel-dev serve on a
// fresh simulated PC) against the local account service, in Debian's headless Chromium: a
// newcomer's sign-up with the code from the outbox, an unconfirmed sign-in, the forgotten
// password, the terms screen, the offline start, a problem report, the settings, deleting the
// account and an update installed with its progress. What each step leaves behind is read back
// from the service and from the simulated PC.
//
// The application must be built with the deployment file of a service at a fixed port:
// scripts/test-accounts does that and sets QUORVEL_ACCOUNTS_DEV (the build's quorvel-dev),
// QUORVEL_ACCOUNTS_DATA (the service data folder whose deployment file the build read),
// QUORVEL_ACCOUNT_SERVICE and QUORVEL_RELEASE_SERVER. Without them the tests are skipped.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { cp, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { readDeployConfig } from '../../scripts/deploy.mjs';
import { accountServiceProgram, startAccountService } from '../support/account-service.mjs';
import { CHROMIUM, chromiumArgs } from '../support/chromium.mjs';

const dev = process.env.QUORVEL_ACCOUNTS_DEV;
const template = process.env.QUORVEL_ACCOUNTS_DATA;
const releaseServer = process.env.QUORVEL_RELEASE_SERVER;
const skip = !dev || !template || !accountServiceProgram || !releaseServer;

const results = fileURLToPath(new URL('../../test-results', import.meta.url));
const TERMS = '2026-10-21';
const CRASH_LOG = 'C:\\Users\\Jogador\\AppData\\Local\\com.quorvel.desktop\\quorvel-crash.log';
const STATE_FILE = 'C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop\\quorvel-state.json';

// Every step ends: a test fails after 30 s, a wait on a page after 15 s, on a process after 10 s.
const limit = { timeout: 30_000 };
const WAIT = 15_000;

/** The promise, or a failure naming what did not come within `ms`. */
function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not come within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

let work;
let service;
let server;
let exited;
let url;
let browser;

before(async () => {
  if (skip) return;
  await mkdir(results, { recursive: true });
  work = await mkdtemp(join(tmpdir(), 'quorvel-accounts-'));
  // The keys the build knows (its public client key and update key), in a data folder of this run.
  const dataDir = join(work, 'account');
  await mkdir(dataDir, { mode: 0o700 });
  for (const name of ['signing-secret', 'public-key', 'update-key']) {
    await cp(join(template, name), join(dataDir, name), { recursive: true });
  }
  const { accountOrigin } = readDeployConfig(join(template, 'quorvel.json'));
  service = await startAccountService({ dataDir, args: ['--port', new URL(accountOrigin).port] });
  assert.equal(service.origin, accountOrigin, 'the service answers where the build looks for it');

  server = spawn(dev, ['serve'], { env: { ...process.env, QUORVEL_SIM_HOME: join(work, 'pc') }, stdio: ['ignore', 'pipe', 'inherit'] });
  exited = new Promise((resolve) => server.on('exit', (code) => resolve(code)));
  const lines = createInterface({ input: server.stdout });
  url = await within(
    new Promise((resolve, reject) => {
      lines.once('line', (line) => resolve(line.match(/http:\/\/127\.0\.0\.1:\d+\/\?quorvel-bridge-token=[0-9a-f]+/)?.[0]));
      server.once('exit', () => reject(new Error('quorvel-dev serve ended before it listened')));
    }),
    10_000,
    'the address of quorvel-dev serve',
  );
  browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs, timeout: 10_000 });
}, limit);

after(async () => {
  try {
    await browser?.close();
  } finally {
    if (server && server.exitCode === null) server.kill();
    await service?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  }
});

// ---- The service, as the tests read and prepare it ----------------------------------------

async function call(method, path, { token, body } = {}) {
  const res = await fetch(service.origin + path, {
    method,
    headers: {
      apikey: service.publicKey,
      Authorization: `Bearer ${token ?? service.publicKey}`,
      'Content-Type': 'application/json',
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

const signInByApi = (email, password) => call('POST', '/auth/v1/token?grant_type=password', { body: { email, password } });

/** An account made through the service itself; confirmed unless asked not to be. */
async function account(email, { password = 'senha1234', metadata = { name: 'Conta de Teste', terms_version: TERMS }, confirmed = true } = {}) {
  assert.equal((await call('POST', '/auth/v1/signup', { body: { email, password, data: metadata } })).status, 200);
  if (confirmed) {
    const verified = await call('POST', '/auth/v1/verify', { body: { type: 'email', email, token: await service.lastCode(email) } });
    assert.equal(verified.status, 200, JSON.stringify(verified.body));
  }
  return { email, password };
}

async function sessionOf(email, password) {
  const signed = await signInByApi(email, password);
  assert.equal(signed.status, 200, JSON.stringify(signed.body));
  return signed.body;
}

const pcEnv = () => ({ ...process.env, QUORVEL_SIM_HOME: join(work, 'pc') });
const pcPath = (winPath) => execFileSync(dev, ['machine', 'path', winPath], { env: pcEnv() }).toString().trim();

// ---- The page ------------------------------------------------------------------------------

/** A fresh window (its own storage) in a theme; the tour is taken as seen unless asked. */
async function openApp({ theme = 'dark', width = 1080, height = 700, tour = false } = {}) {
  const page = await browser.newPage({ viewport: { width, height }, locale: 'pt-BR' });
  page.setDefaultTimeout(WAIT);
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.addInitScript(
    ([t, seen]) => {
      if (!sessionStorage.getItem('opened')) {
        sessionStorage.setItem('opened', '1');
        localStorage.setItem('quorvel.prefs', JSON.stringify({ theme: t }));
        if (seen) localStorage.setItem('quorvel.tour.v1', '1');
      }
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
    },
    [theme, !tour],
  );
  await page.goto(url);
  return { page, problems, violations: () => page.evaluate(() => window.__violations) };
}

// Animations run to their end first: a dialog caught half faded in shows the screen behind it.
const shot = (page, name) => page.screenshot({ path: join(results, `accounts-${name}.png`), animations: 'disabled' });
const title = (page, text) => page.getByRole('heading', { level: 1, name: text, exact: true }).waitFor();
const sidebar = (page) => page.getByRole('navigation', { name: 'Páginas' });
const errorLine = (page) => page.locator('.login-error');
const toast = (page, text) => page.locator('.toast-message', { hasText: text }).waitFor();

async function signIn(page, { email, password }) {
  await title(page, 'Bem-vindo de volta');
  await page.getByPlaceholder('E-mail').fill(email);
  await page.getByPlaceholder('Senha', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Entrar', exact: true }).click();
}

async function openSettings(page, section) {
  await sidebar(page).getByRole('button', { name: 'Configurações' }).click();
  await page.getByRole('navigation', { name: 'Seções das configurações' }).getByRole('button', { name: section }).click();
  await page.locator('.settings-section-title', { hasText: section }).waitFor();
}

const newcomer = { name: 'Ana Souza', email: 'ana.souza@example.com', password: 'primeira1' };

describe('accounts on the real application', { skip }, () => {
  test('a newcomer signs up, confirms with the code from the outbox and reaches the dashboard; the tour runs once', limit, async () => {
    const { page, problems, violations } = await openApp({ tour: true });
    try {
      await title(page, 'Bem-vindo de volta');
      await shot(page, 'signin-dark');
      await page.getByRole('button', { name: 'Criar conta grátis' }).click();
      await title(page, 'Crie sua conta grátis');
      await page.getByPlaceholder('Seu nome').fill(newcomer.name);
      await page.getByPlaceholder('E-mail').fill(newcomer.email);
      await page.getByPlaceholder('Crie uma senha (mín. 8 caracteres)').fill(newcomer.password);
      await page.getByRole('button', { name: 'Criar conta', exact: true }).click();
      assert.equal(
        await errorLine(page).textContent(),
        'Para criar a conta, marque que leu e aceita os Termos e a Política de Privacidade.',
      );
      await page.waitForTimeout(500);
      await shot(page, 'signup-dark');
      await page.getByRole('checkbox', { name: /^Tenho 18 anos ou mais/ }).check();
      await page.getByRole('button', { name: 'Criar conta', exact: true }).click();

      await title(page, 'Confirme seu e-mail');
      assert.match(await page.locator('.login-lead').textContent(), /^Enviamos um e-mail para ana\.souza@example\.com \(confira também o spam\)/);
      assert.match(await page.locator('.login-resend').textContent(), /^Reenviar código em (60|59)s$/);
      await shot(page, 'confirm-dark');
      await page.getByPlaceholder('Código recebido por e-mail').fill(await service.lastCode(newcomer.email));
      await page.getByRole('button', { name: 'Confirmar e entrar' }).click();

      // Signed in: the tour first, once.
      const tour = page.getByRole('dialog', { name: 'Tutorial: Bem-vindo ao Quorvel' });
      await tour.waitFor();
      await page.waitForTimeout(300);
      await shot(page, 'tour-welcome-dark');
      await page.keyboard.press('ArrowRight');
      await page.getByRole('dialog', { name: 'Tutorial: Início' }).waitFor();
      await page.waitForTimeout(300);
      await shot(page, 'tour-step-dark');
      for (let i = 1; i < 8; i++) await page.keyboard.press('ArrowRight');
      await page.getByRole('dialog', { name: 'Tutorial: Configurações' }).waitFor();
      await page.keyboard.press('Enter');
      await page.getByRole('dialog').waitFor({ state: 'detached' });
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvel.tour.v1')), '1');

      await sidebar(page).getByRole('button', { name: 'Início' }).click();
      await page.locator('.dash-meters').waitFor();
      assert.equal(await page.locator('.user-card .user-name').textContent(), newcomer.name);
      await shot(page, 'dashboard-dark');

      // The account on the service: confirmed, with the terms accepted at sign-up.
      const session = await sessionOf(newcomer.email, newcomer.password);
      assert.equal(session.user.user_metadata.terms_version, TERMS);
      assert.ok(Date.parse(session.user.user_metadata.terms_accepted_at) > Date.now() - 600_000);
      // The scripts carry the service's public client key and nothing of its signing secret.
      const secret = (await readFile(join(service.dataDir, 'signing-secret'), 'utf8')).trim();
      const scripts = await page.evaluate(() =>
        performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.endsWith('.js')),
      );
      const texts = await Promise.all(scripts.map(async (s) => (await fetch(s)).text()));
      assert.ok(texts.some((t) => t.includes(service.publicKey)), 'the public key is in the bundle');
      assert.ok(texts.every((t) => !t.includes(secret)), 'the signing secret is not');

      // Reloaded, the window opens signed in, without the tour.
      await page.reload();
      await page.locator('.dash-meters').waitFor();
      assert.equal(await page.getByRole('dialog').count(), 0);
      assert.deepEqual(await violations(), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test('signing in to an unconfirmed account asks for its code, with a new one sent', limit, async () => {
    const bruno = await account('bruno@example.com', { confirmed: false, metadata: { name: 'Bruno', terms_version: TERMS } });
    const { page, problems } = await openApp();
    try {
      await signIn(page, bruno);
      await title(page, 'Confirme seu e-mail');
      await toast(page, 'Sua conta ainda não foi confirmada. Enviamos um código novo.');
      assert.match(await page.locator('.login-resend').textContent(), /^Reenviar código em \d+s$/);
      assert.equal(await page.locator('.login-resend').isDisabled(), true);
      for (let i = 0; i < 50 && (await service.mails(bruno.email)).length < 2; i++) await page.waitForTimeout(100);
      assert.equal((await service.mails(bruno.email)).length, 2, 'the sign-up code and the new one');
      await page.getByPlaceholder('Código recebido por e-mail').fill(await service.lastCode(bruno.email));
      await page.getByRole('button', { name: 'Confirmar e entrar' }).click();
      await page.locator('.dash-meters').waitFor();
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test('a forgotten password: a code by e-mail, a new password, and in', limit, async () => {
    const { page, problems } = await openApp();
    try {
      await title(page, 'Bem-vindo de volta');
      await page.getByRole('button', { name: 'Esqueci minha senha' }).click();
      await title(page, 'Recuperar a senha');
      await page.getByPlaceholder('E-mail').fill(newcomer.email);
      await shot(page, 'forgot-dark');
      await page.getByRole('button', { name: 'Enviar código' }).click();
      await title(page, 'Crie uma nova senha');
      await page.getByPlaceholder('Código recebido por e-mail').fill(await service.lastCode(newcomer.email, 'recovery'));
      await page.getByPlaceholder('Nova senha (mín. 8 caracteres)').fill('segunda22');
      await shot(page, 'reset-dark');
      await page.getByRole('button', { name: 'Salvar e entrar' }).click();
      await toast(page, 'Senha alterada. Você já está dentro.');
      await page.locator('.dash-meters').waitFor();
      assert.equal((await signInByApi(newcomer.email, newcomer.password)).body.code, 'invalid_credentials');
      await sessionOf(newcomer.email, 'segunda22');
      newcomer.password = 'segunda22';
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test('an account that accepted older terms meets the terms screen; accepting records the version in force', limit, async () => {
    const carla = await account('carla@example.com', { metadata: { name: 'Carla', terms_version: '2025-06-01' } });
    const { page, problems } = await openApp();
    try {
      await signIn(page, carla);
      await title(page, 'Atualizamos os Termos');
      await shot(page, 'terms-updated-dark');
      await page.locator('.terms-card').getByRole('button', { name: 'Termos de Uso' }).click();
      const doc = page.getByRole('dialog', { name: 'Termos de Uso' });
      await doc.waitFor();
      await shot(page, 'legal-terms-dark');
      await doc.getByRole('button', { name: 'Fechar' }).click();
      const accept = page.getByRole('button', { name: 'Aceitar e continuar' });
      assert.equal(await accept.isDisabled(), true);
      await page.getByRole('checkbox', { name: /^Tenho 18 anos ou mais/ }).check();
      await accept.click();
      await page.locator('.dash-meters').waitFor();
      const session = await sessionOf(carla.email, carla.password);
      assert.equal(session.user.user_metadata.terms_version, TERMS);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
    // An account that never accepted any version reads the first-time text.
    const dani = await account('dani@example.com', { metadata: { name: 'Dani' } });
    const first = await openApp();
    try {
      await signIn(first.page, dani);
      await title(first.page, 'Antes de continuar');
      assert.match(await first.page.locator('.terms-card .login-lead').textContent(), /^Publicamos os Termos de Uso e a Política de Privacidade do Quorvel\./);
      await shot(first.page, 'terms-first-dark');
    } finally {
      await first.page.close();
    }
  });

  test('without a connection the window opens from a fresh profile cache, not from a stale one, even with an expired token', limit, async (t) => {
    const { page } = await openApp();
    try {
      await signIn(page, newcomer);
      await page.locator('.dash-meters').waitFor();
      // The service out of reach.
      await page.route(`${service.origin}/**`, (route) => route.abort('internetdisconnected'));
      await page.reload();
      await page.locator('.dash-meters').waitFor();
      assert.equal(await page.locator('.user-card .user-name').textContent(), newcomer.name);

      // Two hours later the one-hour access token is past its lifetime: renewing it needs the
      // service, and the cached profile lets the user in without waiting for the renewal's retries.
      await page.evaluate(() => {
        const session = JSON.parse(localStorage.getItem('quorvel.session'));
        session.expires_at = Math.floor(Date.now() / 1000) - 3600;
        localStorage.setItem('quorvel.session', JSON.stringify(session));
      });
      const started = Date.now();
      await page.reload();
      await page.locator('.user-card .user-name', { hasText: newcomer.name }).waitFor();
      t.diagnostic(`offline start with an expired token: ${Date.now() - started} ms to the signed-in window`);

      await page.evaluate(() => {
        const cache = JSON.parse(localStorage.getItem('quorvel.profile'));
        cache.savedAt -= 8 * 86_400_000;
        localStorage.setItem('quorvel.profile', JSON.stringify(cache));
      });
      await page.reload();
      await title(page, 'Bem-vindo de volta');

      // Back online, the stored session is still there, and its expired token is renewed.
      await page.unroute(`${service.origin}/**`);
      await page.reload();
      await page.locator('.dash-meters').waitFor();
      const renewed = await page.evaluate(() => JSON.parse(localStorage.getItem('quorvel.session')).expires_at);
      assert.ok(renewed > Date.now() / 1000, 'a new access token');
    } finally {
      await page.close();
    }
  });

  test('a problem report is stored with the PC, the crash log masked, and its message cut', limit, async () => {
    const crash = pcPath(CRASH_LOG);
    await mkdir(dirname(crash), { recursive: true });
    await writeFile(crash, '[2026-10-30 21:14:03] v0.9.1 falha em C:\\Users\\Jogador\\AppData\\Local\\Temp\\quorvel.dmp\n');
    const { page, problems } = await openApp();
    try {
      await signIn(page, newcomer);
      await page.locator('.dash-meters').waitFor();
      await sidebar(page).getByRole('button', { name: 'Relatar problema' }).click();
      const form = page.getByRole('dialog', { name: 'Relatar um problema' });
      await form.getByRole('radio', { name: 'Jogo' }).click();
      const long = `  O jogo fecha ao abrir a Prova Real. ${'Detalhes. '.repeat(420)}`;
      await form.getByRole('textbox', { name: 'Mensagem' }).fill(long);
      await form.getByRole('button', { name: 'Ver o que vai junto' }).click();
      await shot(page, 'report-dark');
      await form.getByRole('button', { name: 'Enviar' }).click();
      await toast(page, 'Recebemos seu relato. Obrigado!');
      await form.waitFor({ state: 'detached' });

      const session = await sessionOf(newcomer.email, newcomer.password);
      const rows = await call('GET', '/rest/v1/problem_reports?select=category,message,app_version,system,logs', { token: session.access_token });
      assert.equal(rows.body.length, 1);
      const [row] = rows.body;
      assert.equal(row.category, 'jogo');
      // The box takes 4000 characters; the report carries them trimmed.
      const typed = long.slice(0, 4000).trim();
      assert.ok(row.message === typed, `the message: ${row.message.length} characters, expected ${typed.length}`);
      assert.equal(row.app_version, '0.9.1');
      assert.equal(row.system.tela_do_app, 'dashboard');
      assert.equal(row.system.memoria, '16 GB');
      assert.match(row.system.windows, /^Windows/);
      assert.match(row.system.resolucao, /^\d+x\d+ @1x$/);
      // The interface's recent errors (if any) first, then the crash log.
      assert.match(row.logs, /(^|\n\n)Quedas do app:\n\[2026-10-30 21:14:03\] v0\.9\.1 falha em C:\\Users\\<usuario>\\AppData\\Local\\Temp\\quorvel\.dmp\n$/);
      assert.doesNotMatch(row.logs, /Jogador/);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test('the settings page changes settings, the name and the password, and deletes the account', limit, async () => {
    const eva = await account('eva@example.com', { metadata: { name: 'Eva', terms_version: TERMS } });
    const { page, problems, violations } = await openApp();
    try {
      await signIn(page, eva);
      await page.locator('.dash-meters').waitFor();

      // Two quick changes: both reach the PC's state file.
      await openSettings(page, 'Geral');
      const tray = page.getByRole('switch', { name: 'Fechar para a bandeja' });
      const start = page.getByRole('switch', { name: 'Iniciar com o Windows' });
      await page.waitForFunction(() =>
        [...document.querySelectorAll('.settings-section [role="switch"]')].some((s) => s.getAttribute('aria-label') === 'Fechar para a bandeja' && !s.disabled),
      );
      const before = [await tray.getAttribute('aria-checked'), await start.getAttribute('aria-checked')];
      await tray.click();
      await start.click();
      await page.waitForFunction(() => !document.querySelector('.settings-section [aria-busy="true"]'));
      const stored = JSON.parse(await readFile(pcPath(STATE_FILE), 'utf8')).settings;
      assert.deepEqual([String(stored.closeToTray), String(stored.startWithWindows)], before.map((v) => String(v !== 'true')));
      await shot(page, 'settings-general-dark');

      // The name, on the service too.
      await openSettings(page, 'Conta');
      await page.getByRole('textbox', { name: 'Nome' }).fill('Eva Lima');
      await page.getByRole('button', { name: 'Salvar', exact: true }).click();
      await toast(page, 'Nome atualizado.');
      assert.equal(await page.locator('.user-card .user-name').textContent(), 'Eva Lima');
      const session = await sessionOf(eva.email, eva.password);
      const profile = await call('GET', `/rest/v1/profiles?select=name&id=eq.${session.user.id}`, { token: session.access_token });
      assert.deepEqual(profile.body, [{ name: 'Eva Lima' }]);
      await shot(page, 'settings-account-dark');

      // The password: a wrong current one is said in the dialog; then it changes.
      await page.getByRole('button', { name: 'Alterar senha' }).click();
      const dialog = page.getByRole('dialog', { name: 'Alterar senha' });
      await dialog.getByPlaceholder('Senha atual').fill('errada123');
      await dialog.getByPlaceholder('Nova senha (mín. 8 caracteres)').fill('terceira3');
      await dialog.getByPlaceholder('Repita a nova senha').fill('terceira3');
      await dialog.getByRole('button', { name: 'Salvar senha' }).click();
      assert.equal(await dialog.getByRole('alert').textContent(), 'Senha atual incorreta.');
      await shot(page, 'change-password-dark');
      await dialog.getByPlaceholder('Senha atual').fill(eva.password);
      await dialog.getByRole('button', { name: 'Salvar senha' }).click();
      await toast(page, 'Senha alterada.');
      await sessionOf(eva.email, 'terceira3');

      // Deleting the account.
      await page.locator('.setting-row', { hasText: 'Excluir conta' }).getByRole('button', { name: 'Excluir conta' }).click();
      const remove = page.getByRole('dialog', { name: 'Excluir sua conta?' });
      await remove.getByPlaceholder('Digite sua senha para confirmar').fill('errada123');
      await remove.getByRole('button', { name: 'Excluir para sempre' }).click();
      assert.equal(await remove.getByRole('alert').textContent(), 'Senha atual incorreta.');
      await shot(page, 'delete-account-dark');
      await remove.getByPlaceholder('Digite sua senha para confirmar').fill('terceira3');
      await remove.getByRole('button', { name: 'Excluir para sempre' }).click();
      await toast(page, 'Sua conta foi excluída.');
      await title(page, 'Bem-vindo de volta');
      assert.equal((await signInByApi(eva.email, 'terceira3')).body.code, 'invalid_credentials');
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvel.profile')), null);
      assert.deepEqual(await violations(), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test('every account screen and settings section in the light theme, and the settings in a wide window', limit, async () => {
    const light = await openApp({ theme: 'light' });
    const { page } = light;
    try {
      await title(page, 'Bem-vindo de volta');
      await shot(page, 'signin-light');
      await page.getByRole('button', { name: 'Criar conta grátis' }).click();
      await page.getByRole('button', { name: 'Criar conta', exact: true }).click();
      await page.waitForTimeout(500);
      await shot(page, 'signup-light');
      await page.getByRole('button', { name: 'Entrar', exact: true }).click();
      await page.getByRole('button', { name: 'Esqueci minha senha' }).click();
      await page.getByPlaceholder('E-mail').fill(newcomer.email);
      await shot(page, 'forgot-light');
      await page.getByRole('button', { name: 'Enviar código' }).click();
      await title(page, 'Crie uma nova senha');
      await shot(page, 'reset-light');
      await page.locator('.login-legal').getByRole('button', { name: 'Política de Privacidade' }).click();
      await page.getByRole('dialog', { name: 'Política de Privacidade' }).waitFor();
      await shot(page, 'legal-privacy-light');
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: /Voltar/ }).click();
      await page.getByRole('button', { name: /Voltar/ }).click();

      await signIn(page, newcomer);
      await page.locator('.dash-meters').waitFor();
      for (const section of ['Conta', 'Geral', 'Aparência', 'Sobre']) {
        await openSettings(page, section);
        await page.waitForTimeout(300);
        await shot(page, `settings-${section.toLowerCase().normalize('NFD').replace(/[^a-z]/g, '')}-light`);
      }
      await page.getByRole('button', { name: 'Ver tutorial' }).click();
      await page.getByRole('dialog', { name: 'Tutorial: Bem-vindo ao Quorvel' }).waitFor();
      await page.waitForTimeout(300);
      await shot(page, 'tour-welcome-light');
      await page.keyboard.press('ArrowRight');
      await page.getByRole('dialog', { name: 'Tutorial: Início' }).waitFor();
      await page.waitForTimeout(300);
      await shot(page, 'tour-step-light');
      await page.keyboard.press('Escape');
      await sidebar(page).getByRole('button', { name: 'Relatar problema' }).click();
      await page.getByRole('dialog', { name: 'Relatar um problema' }).waitFor();
      await shot(page, 'report-light');
      await page.keyboard.press('Escape');
    } finally {
      await page.close();
    }

    const wide = await openApp({ width: 1280, height: 800 });
    try {
      await signIn(wide.page, newcomer);
      await wide.page.locator('.dash-meters').waitFor();
      for (const section of ['Conta', 'Aparência', 'Sobre']) {
        await openSettings(wide.page, section);
        await wide.page.waitForTimeout(300);
        await shot(wide.page, `settings-${section.toLowerCase().normalize('NFD').replace(/[^a-z]/g, '')}-dark-1280`);
      }
      const overflow = await wide.page.evaluate(() => {
        const main = document.querySelector('.shell-main');
        return main.scrollWidth - main.clientWidth;
      });
      assert.equal(overflow, 0);
    } finally {
      await wide.page.close();
    }
  });

  // Last: installing ends the application.
  test('the confirm and terms screens and the account dialogs in the light theme; leaving the terms screen signs out', limit, async () => {
    const fabio = await account('fabio@example.com', { confirmed: false, metadata: { name: 'Fabio', terms_version: TERMS } });
    const gil = await account('gil@example.com', { metadata: { name: 'Gil', terms_version: '2025-06-01' } });
    const hana = await account('hana@example.com', { metadata: { name: 'Hana' } });
    const { page, problems } = await openApp({ theme: 'light' });
    try {
      await signIn(page, fabio);
      await title(page, 'Confirme seu e-mail');
      await shot(page, 'confirm-light');
      await page.getByRole('button', { name: /Voltar/ }).click();

      await signIn(page, gil);
      await title(page, 'Atualizamos os Termos');
      await shot(page, 'terms-updated-light');
      await page.getByRole('button', { name: 'Sair da conta' }).click();
      await title(page, 'Bem-vindo de volta');
      assert.equal(await page.evaluate(() => localStorage.getItem('quorvel.session') ?? sessionStorage.getItem('quorvel.session')), null);

      await signIn(page, hana);
      await title(page, 'Antes de continuar');
      await shot(page, 'terms-first-light');
      await page.getByRole('checkbox', { name: /^Tenho 18 anos ou mais/ }).check();
      await page.getByRole('button', { name: 'Aceitar e continuar' }).click();
      await page.locator('.dash-meters').waitFor();
      await openSettings(page, 'Conta');
      await page.getByRole('button', { name: 'Alterar senha' }).click();
      const change = page.getByRole('dialog', { name: 'Alterar senha' });
      await change.getByPlaceholder('Nova senha (mín. 8 caracteres)').fill('curta');
      await change.getByRole('button', { name: 'Salvar senha' }).click();
      assert.equal(await change.getByRole('alert').textContent(), 'A nova senha precisa ter pelo menos 8 caracteres.');
      await shot(page, 'change-password-light');
      await change.getByRole('button', { name: 'Cancelar' }).click();
      await page.locator('.setting-row', { hasText: 'Excluir conta' }).getByRole('button', { name: 'Excluir conta' }).click();
      const remove = page.getByRole('dialog', { name: 'Excluir sua conta?' });
      assert.equal(await remove.getByRole('button', { name: 'Excluir para sempre' }).isDisabled(), true);
      await shot(page, 'delete-account-light');
      await remove.getByRole('button', { name: 'Cancelar' }).click();
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test('an update is offered, downloaded with its progress and installed', limit, async () => {
    const installer = join(work, 'installer.exe');
    await writeFile(installer, Buffer.alloc(24 * 1024 * 1024, 7));
    execFileSync(releaseServer, [
      'publish',
      join(service.dataDir, 'update-key'),
      join(service.dataDir, 'releases'),
      '0.9.2',
      `${service.origin}/storage/v1/object/public/releases/`,
      '--installer',
      installer,
      '--notes',
      'Correções e melhorias.',
    ]);
    const { page, problems } = await openApp();
    try {
      await signIn(page, newcomer);
      await page.locator('.dash-meters').waitFor();
      await openSettings(page, 'Sobre');
      await page.getByRole('button', { name: 'Procurar atualizações' }).click();
      await page.locator('.setting-row', { hasText: 'Versão 0.9.2 pronta para instalar.' }).waitFor();
      const bar = page.getByRole('status').filter({ hasText: 'Versão 0.9.2 disponível' });
      await bar.waitFor();
      await page.waitForTimeout(400);
      await shot(page, 'update-bar-dark');

      // Every text the bar shows while it downloads.
      await page.evaluate(() => {
        window.__progress = [];
        new MutationObserver(() => {
          const text = document.querySelector('.update-bar-text')?.textContent;
          if (text && text !== window.__progress.at(-1)) window.__progress.push(text);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      await bar.getByRole('button', { name: 'Atualizar' }).click();
      await page.locator('.update-bar-text', { hasText: 'Baixando…' }).waitFor();
      await shot(page, 'update-progress-dark');

      // The installer starts on the PC and the application ends in order.
      assert.equal(await within(exited, 10_000, 'the end of the application'), 0);
      const log = JSON.parse(await readFile(join(work, 'pc', 'installer-log.json'), 'utf8'));
      assert.equal(log.length, 1);
      assert.match(log[0].program, /\.exe$/);
      assert.match(log[0].parameters, /\/passive/);
      const seen = await page.evaluate(() => window.__progress);
      const percents = seen.filter((t) => t.startsWith('Baixando… ')).map((t) => Number(t.match(/(\d+)%$/)[1]));
      assert.ok(percents.length >= 2, `progress shown: ${seen.join(' | ')}`);
      assert.deepEqual([...percents].sort((a, b) => a - b), percents, 'it only grows');
      // The application ends for the installer as soon as the download is done: the last progress
      // messages may go unread, so the bar's last figure need not be 100.
      assert.ok(percents.at(-1) > 0, `progress shown: ${seen.join(' | ')}`);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });
});
