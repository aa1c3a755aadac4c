// The real application for browser tests: `quorvel-dev serve` on a fresh simulated PC (its own
// state folder; `machine` names another machine file), the page opened in Debian's Chromium, and
// the developer tool's view of the same PC for checking what changed on it.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { chromiumArgs, CHROMIUM } from './chromium.mjs';
import { openSignedIn } from './signed-in.mjs';

/** The quorvel-dev program (ctest sets QUORVEL_DEV); without it the real-side tests are skipped. */
export const dev = process.env.QUORVEL_DEV;

/**
 * `machine` names another machine file for the simulated PC. `command` runs another server
 * instead of `quorvel-dev serve` on a fresh simulated PC: { program, args, env } (quorvel-dev.exe
 * serve under Wine, for example); `tool` and `home` are then absent.
 */
export async function startServe({ machine, command } = {}) {
  const home = command ? undefined : await mkdtemp(join(tmpdir(), 'quorvel-serve-'));
  let env = command?.env;
  if (!command) {
    env = { ...process.env, QUORVEL_SIM_HOME: join(home, 'pc') };
    if (machine) env.QUORVEL_SIM_MACHINE = machine;
    else delete env.QUORVEL_SIM_MACHINE;
  }
  const server = spawn(command?.program ?? dev, command?.args ?? ['serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => server.on('exit', (code) => resolve(code)));
  let browser;
  /** Ends the browser and the server whatever state they are in; never waits without bound. */
  const close = async () => {
    await Promise.race([browser?.close(), new Promise((resolve) => setTimeout(resolve, 5_000).unref())]).catch(() => {});
    if (server.exitCode === null && server.signalCode === null) server.kill();
    const killer = setTimeout(() => server.kill('SIGKILL'), 5_000);
    await exited;
    clearTimeout(killer);
    if (home) await rm(home, { recursive: true, force: true });
  };
  let url;
  try {
    const lines = createInterface({ input: server.stdout });
    url = await new Promise((resolve, reject) => {
      const late = setTimeout(() => reject(new Error('quorvel-dev serve printed no address within 15 s')), 15_000);
      lines.once('line', (line) => {
        clearTimeout(late);
        resolve(line.match(/http:\/\/127\.0\.0\.1:\d+\/\?quorvel-bridge-token=[0-9a-f]+/)?.[0]);
      });
      server.once('exit', () => {
        clearTimeout(late);
        reject(new Error('quorvel-dev serve ended before it listened'));
      });
    });
    assert.ok(url, 'quorvel-dev serve prints the page address');
    browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs, timeout: 15_000 });
  } catch (e) {
    await close();
    throw e;
  }

  /** The developer tool on the same simulated PC: its standard output. */
  const tool = command ? undefined : (...args) => execFileSync(dev, args, { env, timeout: 30_000 }).toString();

  /**
   * Opens the app at a size, theme and page; gathers page errors and content-policy violations.
   * `prepare` runs on the new page before it loads (routes, for example).
   */
  async function open({ width = 1080, height = 700, theme = 'dark', hash = '', prepare } = {}) {
    const page = await browser.newPage({ viewport: { width, height }, locale: 'pt-BR' });
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
    await openSignedIn(page);
    await page.addInitScript((t) => {
      localStorage.setItem('quorvel.prefs', JSON.stringify({ theme: t }));
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective));
    }, theme);
    if (prepare) await prepare(page);
    await page.goto(`${url}${hash}`);
    await page.getByRole('navigation', { name: 'Páginas' }).waitFor();
    return { page, problems, violations: () => page.evaluate(() => window.__violations) };
  }

  return { url, home, env, tool, open, close, exited };
}

/** A registry value of the simulated PC as `quorvel-dev reg get` prints it (JSON), or null. */
export function regValue(tool, key, name) {
  try {
    return JSON.parse(tool('reg', 'get', key, name));
  } catch {
    return null;
  }
}
