// The built interface is what the executable embeds: exactly these files, the page's one entry
// script (plus one script per page fetched when first opened, and the pieces pages share) and one
// style sheet, nothing inline, every font and picture a file of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { join, relative } from 'node:path';

const dist = fileURLToPath(new URL('../../dist', import.meta.url));

async function listFiles(dir) {
  const out = [];
  for (const e of await readdir(dir, { withFileTypes: true })) {
    const full = join(dir, e.name);
    if (e.isDirectory()) out.push(...(await listFiles(full)));
    else out.push(relative(dist, full));
  }
  return out.sort();
}

const SUBSETS = ['latin', 'latin-ext', 'greek', 'greek-ext', 'cyrillic', 'cyrillic-ext', 'vietnamese'];

test('the build gives the files the shell embeds', async () => {
  const files = await listFiles(dist);
  const take = (re) => files.filter((f) => re.test(f));
  assert.deepEqual(take(/^index\.html$/), ['index.html']);
  assert.deepEqual(take(/^favicon\.png$/), ['favicon.png']);
  const scripts = take(/^assets\/.*\.js$/);
  assert.ok(scripts.every((f) => /^assets\/[\w-]+-[\w-]{6,}\.js$/.test(f)), scripts.join(' '));
  assert.equal(take(/^assets\/.*\.css$/).length, 1, 'one style sheet');
  for (const s of SUBSETS) {
    assert.equal(take(new RegExp(`^assets/inter-${s}-wght-normal-[\\w-]+\\.woff2$`)).length, 1, `Inter ${s}`);
  }
  assert.equal(take(/^assets\/wordmark-on-dark-[\w-]+\.svg$/).length, 1);
  assert.equal(take(/^assets\/wordmark-on-light-[\w-]+\.svg$/).length, 1);
  assert.equal(take(/^assets\/app-icon-[\w-]+\.svg$/).length, 1);
  assert.equal(files.length, 13 + scripts.length, files.join('\n'));
});

test('the first screen is in the entry script; every other page is fetched when first opened', async () => {
  const html = await readFile(join(dist, 'index.html'), 'utf8');
  const entry = html.match(/src="\/(assets\/[\w-]+\.js)"/)?.[1];
  const files = await listFiles(dist);
  const pages = files.filter((f) => f.endsWith('.js') && f !== entry);
  assert.ok(pages.length >= 1, 'pages of their own');
  const js = await readFile(join(dist, entry), 'utf8');
  assert.doesNotMatch(js, /^import\b/m, 'the entry imports nothing before it runs');
  // A script is a page, asked for by the entry when the page opens, or a piece that pages share,
  // which only page scripts import.
  const pageTexts = await Promise.all(pages.map((p) => readFile(join(dist, p), 'utf8')));
  for (const page of pages) {
    const name = page.slice('assets/'.length);
    const onDemand = js.includes(`import(\`./${name}\`)`);
    const shared = pageTexts.some((text) => text.includes(`from"./${name}"`));
    assert.ok(onDemand || shared, `${name} is loaded on demand or shared by pages`);
    assert.ok(!js.includes(`"./${name}"`), `the entry does not import ${name} before it runs`);
  }
  assert.match(js, /Procurando o que limita seu FPS/, 'the dashboard is in the entry');
});

test('index.html has one module script, one style sheet and nothing inline', async () => {
  const html = await readFile(join(dist, 'index.html'), 'utf8');
  assert.match(html, /<html lang="pt-BR">/);
  assert.match(html, /<title>Quorvel<\/title>/);
  assert.match(html, /<link rel="icon" type="image\/png" href="\/favicon\.png" \/>/);
  assert.equal(html.match(/<div id="root"><\/div>/g)?.length, 1);
  const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
  assert.equal(scripts.length, 1);
  assert.match(scripts[0][1], /type="module"/);
  assert.match(scripts[0][1], /src="\/assets\/[\w-]+\.js"/);
  assert.equal(scripts[0][2].trim(), '', 'no inline script');
  assert.equal(html.match(/<link rel="stylesheet"[^>]*href="\/assets\/[\w-]+\.css"/g)?.length, 1);
  assert.doesNotMatch(html, /<style\b/);
  assert.doesNotMatch(html, /\son\w+=/i, 'no inline event handler');
  // The first screen's font is asked for with the page; no other subset is.
  const preloads = [...html.matchAll(/<link rel="preload" href="\/assets\/([\w-]+)\.woff2" as="font" type="font\/woff2" crossorigin[^>]*>/g)];
  assert.equal(preloads.length, 1);
  assert.match(preloads[0][1], /^inter-latin-wght-normal-/);
  assert.equal(html.match(/rel="preload"/g)?.length, 1);
});

test('fonts and pictures are referenced as files, never as data: addresses', async () => {
  const files = await listFiles(dist);
  const css = await readFile(join(dist, files.find((f) => f.endsWith('.css'))), 'utf8');
  const js = await readFile(join(dist, files.find((f) => f.endsWith('.js'))), 'utf8');
  assert.doesNotMatch(css, /url\(\s*["']?data:/);
  assert.doesNotMatch(js, /["'`]data:(font|image|application\/font)/);
  const fontUrls = [...css.matchAll(/url\(([^)]+\.woff2)\)/g)].map((m) => m[1]);
  assert.equal(fontUrls.length, 7);
  assert.ok(fontUrls.every((u) => u.startsWith('/assets/inter-')), fontUrls.join(' '));
});
