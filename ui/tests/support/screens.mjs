// Screenshots of the application's window for the e2e flows, under ui/test-results/.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const results = fileURLToPath(new URL('../../test-results', import.meta.url));

/** A machine file of machines/, by name, as `startServe({ machine })` takes it. */
export const machineFile = (name) => fileURLToPath(new URL(`../../../machines/${name}`, import.meta.url));

/**
 * NAME.png at the top of the page and, when the page is taller than the window, NAME-2.png,
 * NAME-3.png... scrolled down a window at a time (the page column scrolls, not the document).
 */
export async function shoot(page, name) {
  mkdirSync(results, { recursive: true });
  const scrollTo = (y) =>
    page.evaluate((top) => {
      const main = document.querySelector('.shell-main');
      if (!main) return { at: 0, end: true, step: 0 };
      main.scrollTo(0, top);
      return {
        at: main.scrollTop,
        end: main.scrollTop + main.clientHeight >= main.scrollHeight - 2,
        step: main.clientHeight - 60,
      };
    }, y);
  let view = await scrollTo(0);
  await page.screenshot({ path: join(results, `${name}.png`) });
  for (let n = 2; !view.end && n <= 8; n++) {
    view = await scrollTo(view.at + view.step);
    await page.screenshot({ path: join(results, `${name}-${n}.png`) });
  }
  await scrollTo(0);
}
