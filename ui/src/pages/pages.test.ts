// Pages never import each other: what two pages share moves down to components, analysis or lib.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';

const pagesDir = dirname(fileURLToPath(import.meta.url));

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = join(dir, e.name);
    if (e.isDirectory()) return sources(full);
    return /\.tsx?$/.test(e.name) ? [full] : [];
  });
}

test('no page imports another page', () => {
  const crossings: string[] = [];
  for (const file of sources(pagesDir)) {
    const own = relative(pagesDir, file).split('/')[0];
    const text = readFileSync(file, 'utf8');
    for (const [, source] of text.matchAll(/(?:from|import)\s*\(?\s*['"]([^'"]+)['"]/g)) {
      if (!source?.startsWith('.')) continue;
      const target = relative(pagesDir, resolve(dirname(file), source));
      if (target.startsWith('..')) continue;
      const page = target.split('/')[0];
      if (page !== own) crossings.push(`${relative(pagesDir, file)} -> ${source}`);
    }
  }
  expect(crossings).toEqual([]);
});
