// The real application through `quorvel-dev serve` on a fresh simulated PC, for browser tests:
// start it on a machine file, open pages in Chromium, and look at the PC afterwards with the same
// developer tool. QUORVEL_DEV names the quorvel-dev program (ctest sets it).
import { execFileSync, spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const dev = process.env.QUORVEL_DEV;
export const results = fileURLToPath(new URL('../../test-results', import.meta.url));
const machines = fileURLToPath(new URL('../../../machines', import.meta.url));

/**
 * Starts `quorvel-dev serve` on a new state folder made from `machine` (a file of machines/).
 * Answers {url, pc(...args), stop()}: pc runs the developer tool on the same simulated PC.
 */
export async function startServe(machine = 'default.json') {
  await mkdir(results, { recursive: true });
  const home = await mkdtemp(join(tmpdir(), 'quorvel-serve-'));
  const env = { ...process.env, QUORVEL_SIM_HOME: join(home, 'pc'), QUORVEL_SIM_MACHINE: join(machines, machine) };
  const server = spawn(dev, ['serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: server.stdout });
  const url = await new Promise((resolve, reject) => {
    lines.once('line', (line) => resolve(line.match(/http:\/\/127\.0\.0\.1:\d+\/\?quorvel-bridge-token=[0-9a-f]+/)?.[0]));
    server.once('exit', () => reject(new Error('quorvel-dev serve ended before it listened')));
  });
  if (!url) throw new Error('quorvel-dev serve printed no page address');
  return {
    url,
    pc: (...args) => execFileSync(dev, args, { env }).toString(),
    async stop() {
      if (server.exitCode === null) {
        const gone = new Promise((resolve) => server.once('exit', resolve));
        server.kill();
        await gone;
      }
      await rm(home, { recursive: true, force: true });
    },
  };
}

/** Opens the app at a page, size and theme; gathers page errors and content-policy violations. */
export async function openPage(browser, url, { hash = '', width = 1080, height = 700, theme = 'dark' } = {}) {
  const page = await browser.newPage({ viewport: { width, height }, locale: 'pt-BR' });
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  await page.addInitScript((t) => {
    localStorage.setItem('quorvel.prefs', JSON.stringify({ theme: t }));
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective));
  }, theme);
  await page.goto(`${url}${hash}`);
  await page.getByRole('navigation', { name: 'Páginas' }).waitFor();
  return { page, problems, violations: () => page.evaluate(() => window.__violations) };
}

/**
 * Screenshots of the window under test-results/: NAME.png at the top of the page and, when the
 * page is taller than the window, NAME-2.png, NAME-3.png... scrolled down a window at a time.
 */
export async function shoot(page, name) {
  const scrollTo = (y) =>
    page.evaluate((top) => {
      const main = document.querySelector('.shell-main');
      main?.scrollTo(0, top);
      return main ? { at: main.scrollTop, end: main.scrollTop + main.clientHeight >= main.scrollHeight - 2, step: main.clientHeight - 60 } : { at: 0, end: true, step: 0 };
    }, y);
  let view = await scrollTo(0);
  await page.screenshot({ path: join(results, `${name}.png`) });
  for (let n = 2; !view.end && n <= 8; n++) {
    view = await scrollTo(view.at + view.step);
    await page.screenshot({ path: join(results, `${name}-${n}.png`) });
  }
  await scrollTo(0);
}
