// The built interface in Debian's headless Chromium, served as the shell serves it: from its own
// origin, with the content policy header. It must boot to the dashboard without a single policy
// violation, load only the part of its own Inter font the first screen needs, and its title bar
// must reach the bridge, over the test server and over the desktop shell's script message handler.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { readDeployConfig } from '../../scripts/deploy.mjs';
import { offlineUser, openSignedIn, signedInStorage } from '../support/signed-in.mjs';
import { startBridgeServer } from '../support/bridge-server.mjs';
import { pcCommands } from '../support/pc.mjs';
import { chromiumArgs, CHROMIUM } from '../support/chromium.mjs';
import { contentPolicy } from '../support/content-policy.mjs';

const dist = fileURLToPath(new URL('../../dist', import.meta.url));
const results = fileURLToPath(new URL('../../test-results', import.meta.url));

// The test server is the IPC origin here. The account service and the two image CDNs come from
// the deployment configuration, as in the program; nothing in these tests contacts them.
const policyFor = (origin) => contentPolicy(origin);

let server;
let context;
let profile;

before(async () => {
  assert.ok(existsSync(join(dist, 'index.html')), 'build the interface first (npm run build)');
  await mkdir(results, { recursive: true });
  server = await startBridgeServer({ root: dist, contentPolicy: policyFor, pollTimeoutMs: 1_000, commands: pcCommands() });
  profile = await mkdtemp(join(tmpdir(), 'quorvel-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    args: chromiumArgs,
    viewport: { width: 1080, height: 700 },
    locale: 'pt-BR',
  });
});

after(async () => {
  await context?.close();
  await server?.close();
  if (profile) await rm(profile, { recursive: true, force: true });
});

/** Opens the app and collects everything that would mean a broken start. */
async function openApp(url, ...initScripts) {
  const page = await context.newPage();
  const problems = { consoleErrors: [], pageErrors: [] };
  await openSignedIn(page);
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violations.push(`${e.effectiveDirective} ${e.blockedURI}`);
    });
  });
  for (const s of initScripts) await page.addInitScript(s);
  page.on('console', (m) => {
    if (m.type() === 'error') problems.consoleErrors.push(m.text());
  });
  page.on('pageerror', (e) => problems.pageErrors.push(e.message));
  const response = await page.goto(url);
  await page.getByRole('button', { name: 'Minimizar', exact: true }).waitFor();
  const violations = () => page.evaluate(() => window.__violations);
  return { page, response, problems, violations };
}

async function until(check, what) {
  for (let i = 0; i < 100; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.fail(`timed out waiting for ${what}`);
}

const testServerUrl = () => `${server.origin}/?quorvel-bridge-token=${server.token}`;

test('boots to the dashboard under the content policy with no violation and its own Inter font', async () => {
  const { page, response, problems, violations } = await openApp(testServerUrl());
  try {
    await page.getByText('Excelente').or(page.getByText('Regular')).first().waitFor();
    await page.locator('.meter-value', { hasText: '%' }).first().waitFor();
    // The first screen is written in Latin script: of the seven subsets, only that one is fetched.
    const fonts = await page.evaluate(() =>
      performance
        .getEntriesByType('resource')
        .map((e) => e.name)
        .filter((n) => n.endsWith('.woff2'))
        .map((n) => n.replace(/^.*\/inter-([\w-]+?)-wght-normal-.*$/, '$1')),
    );
    assert.deepEqual(fonts, ['latin']);

    assert.equal(response.headers()['content-security-policy'], policyFor(server.origin));
    assert.equal(policyFor(server.origin).split('; ').length, 8);

    const fontLoaded = await page.evaluate(async () => {
      await document.fonts.load('16px "Inter Variable"', 'Otimização');
      return document.fonts.check('16px "Inter Variable"', 'Otimização');
    });
    assert.equal(fontLoaded, true, 'Inter loads from the app itself');

    const shown = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      theme: document.documentElement.dataset.theme,
      font: getComputedStyle(document.body).fontFamily,
      background: getComputedStyle(document.body).backgroundColor,
      images: [...document.images].map((i) => ({ src: i.src, ok: i.complete && i.naturalWidth > 0 })),
    }));
    assert.equal(shown.lang, 'pt-BR');
    assert.equal(shown.title, 'Quorvel');
    assert.equal(shown.theme, 'dark');
    assert.match(shown.font, /^"Inter Variable"/);
    assert.equal(shown.background, 'rgb(10, 10, 11)');
    assert.ok(shown.images.length >= 2, 'the wordmarks are on the page');
    assert.ok(shown.images.every((i) => i.ok), JSON.stringify(shown.images));

    const favicon = await fetch(`${server.origin}/favicon.png`);
    assert.equal(favicon.status, 200);
    assert.equal(favicon.headers.get('content-type'), 'image/png');

    await page.screenshot({ path: join(results, 'dashboard-dark.png') });

    assert.deepEqual(await violations(), []);
    assert.deepEqual(problems.consoleErrors, []);
    assert.deepEqual(problems.pageErrors, []);

    // The watch works: an inline script and a call to an outside origin are refused and reported.
    await page.evaluate(() => {
      const s = document.createElement('script');
      s.textContent = 'window.__inline = true';
      document.head.append(s);
      return fetch('http://127.0.0.9:9/').catch(() => null);
    });
    assert.equal(await page.evaluate(() => window.__inline), undefined);
    const refused = await violations();
    assert.ok(refused.some((v) => v.startsWith('script-src-elem inline')), refused.join('\n'));
    assert.ok(refused.some((v) => v.startsWith('connect-src http://127.0.0.9')), refused.join('\n'));
  } finally {
    await page.close();
  }
});

test('the title bar calls the bridge over the test server', async () => {
  const { page, problems, violations } = await openApp(testServerUrl());
  try {
    // The page's own visibility reads go the same way; the buttons' operations are the others.
    const windowOps = () => server.requests.filter((r) => r.kind === 'window' && r.op !== 'isVisible').map((r) => r.op);
    const before = windowOps().length;
    await page.getByRole('button', { name: 'Minimizar', exact: true }).click();
    await until(() => windowOps().length === before + 1, 'minimize');
    await page.getByRole('button', { name: 'Fechar', exact: true }).click();
    await until(() => windowOps().length === before + 2, 'close');
    await page.mouse.move(540, 19);
    await page.mouse.down();
    await page.mouse.up();
    await until(() => windowOps().length === before + 3, 'startDragging');
    assert.deepEqual(windowOps().slice(before), ['minimize', 'close', 'startDragging']);
    assert.deepEqual(await violations(), []);
    assert.deepEqual(problems.pageErrors, []);
  } finally {
    await page.close();
  }
});

test('the title bar calls the desktop shell through its script message handler', async () => {
  // What WebKit gives the page: a handler whose postMessage answers with a promise of the reply.
  const shellStub = () => {
    window.__posted = [];
    window.webkit = {
      messageHandlers: {
        quorvel: {
          postMessage(text) {
            const request = JSON.parse(text);
            window.__posted.push(request);
            if (request.kind === 'listen') return Promise.resolve(JSON.stringify({ ok: true, value: window.__posted.length }));
            if (request.kind === 'invoke') {
              return Promise.resolve(JSON.stringify({ ok: false, error: `O comando ${request.cmd} ainda não está disponível.` }));
            }
            return Promise.resolve(JSON.stringify({ ok: true, value: request.op === 'isVisible' ? true : null }));
          },
        },
      },
    };
  };
  const { page, problems, violations } = await openApp(server.origin + '/', shellStub);
  try {
    const before = server.requests.length;
    await page.getByRole('button', { name: 'Minimizar', exact: true }).click();
    await page.getByRole('button', { name: 'Fechar', exact: true }).click();
    await page.mouse.move(540, 19);
    await page.mouse.down();
    await page.mouse.up();
    // The page's own reads go the same way; the window operations are these three.
    const posted = await page.evaluate(() => window.__posted.filter((r) => r.kind === 'window' && r.op !== 'isVisible'));
    assert.deepEqual(posted, [
      { kind: 'window', op: 'minimize' },
      { kind: 'window', op: 'close' },
      { kind: 'window', op: 'startDragging' },
    ]);
    assert.equal(server.requests.length, before, 'nothing went to the test server');
    assert.equal(await page.evaluate(() => typeof window.__quorvel?.receive), 'function');
    assert.deepEqual(await violations(), []);
    assert.deepEqual(problems.pageErrors, []);
  } finally {
    await page.close();
  }
});

test('a stored light theme is there from the first paint', async () => {
  const storedLight = () => localStorage.setItem('quorvel.prefs', '{"theme":"light"}');
  const { page, violations } = await openApp(testServerUrl(), storedLight);
  try {
    const shown = await page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      scheme: document.documentElement.style.colorScheme,
      background: getComputedStyle(document.body).backgroundColor,
      wordmark: [...document.querySelectorAll('.titlebar img')]
        .filter((i) => getComputedStyle(i).display !== 'none')
        .map((i) => i.className),
    }));
    assert.deepEqual(shown, {
      theme: 'light',
      scheme: 'light',
      background: 'rgb(255, 255, 255)',
      wordmark: ['logo-on-light'],
    });
    await page.getByText('Excelente').or(page.getByText('Regular')).first().waitFor();
    await page.screenshot({ path: join(results, 'dashboard-light.png') });
    assert.deepEqual(await violations(), []);
  } finally {
    await page.close();
  }
});

test('an offline start with an access token two hours old opens at once from the cached profile', async (t) => {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  // Signed in two hours ago with a one-hour token; the profile was cached then.
  const twoHoursAgo = Date.now() - 2 * 3_600_000;
  const items = signedInStorage(offlineUser, twoHoursAgo);
  const session = JSON.parse(items['quorvel.session']);
  session.expires_at = Math.floor(twoHoursAgo / 1000) + 3600;
  items['quorvel.session'] = JSON.stringify(session);
  await page.addInitScript((stored) => {
    if (sessionStorage.getItem('opened')) return;
    sessionStorage.setItem('opened', '1');
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  }, items);
  // No connection: every request to the account service fails as a lost network does.
  const renewals = [];
  await page.route(`${readDeployConfig().accountOrigin}/**`, (route) => {
    if (/grant_type=refresh_token/.test(route.request().url())) renewals.push(route.request().url());
    return route.abort('internetdisconnected');
  });
  try {
    const started = Date.now();
    await page.goto(testServerUrl());
    // Whichever comes first, the signed-in window or the sign-in screen (the time-out only guards
    // against a hang: the client library alone would answer after about 25 s of retries).
    const signedIn = page.locator('.user-card .user-name');
    await signedIn.or(page.getByRole('heading', { level: 1, name: 'Bem-vindo de volta' })).waitFor({ timeout: 60_000 });
    t.diagnostic(`from navigation to the first screen: ${Date.now() - started} ms`);
    assert.equal(await signedIn.textContent(), offlineUser.name);
    assert.ok(renewals.length >= 1, 'the expired token was due for renewal');
    // Still signed in on this device: the token is renewed once the service is in reach.
    assert.notEqual(await page.evaluate(() => localStorage.getItem('quorvel.session')), null);
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});
