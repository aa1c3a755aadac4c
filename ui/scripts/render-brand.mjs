// Renders public/favicon.png from the application icon (the drawing is the SVG; the PNG is made
// from it, then committed). Run by hand after changing the icon: node scripts/render-brand.mjs
import { readFile, writeFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumArgs, CHROMIUM } from '../tests/support/chromium.mjs';

const here = fileURLToPath(new URL('..', import.meta.url));
const svg = await readFile(join(here, 'src/assets/brand/app-icon.svg'), 'utf8');
const size = Number(process.argv[2] ?? 64);
const out = process.argv[3] ?? join(here, 'public/favicon.png');

const profile = await mkdtemp(join(tmpdir(), 'quorvel-brand-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: CHROMIUM,
  args: chromiumArgs,
  viewport: { width: size, height: size },
});
try {
  const page = await context.newPage();
  const src = `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
  await page.setContent(
    `<style>html,body{margin:0;background:transparent}</style>` +
      `<img src="${src}" style="display:block;width:${size}px;height:${size}px;border-radius:22%">`,
  );
  await page.waitForFunction(() => document.images[0]?.complete);
  await writeFile(out, await page.screenshot({ omitBackground: true }));
} finally {
  await context.close();
  await rm(profile, { recursive: true, force: true });
}
