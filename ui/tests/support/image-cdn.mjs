// The deployment's two store image CDNs, stood in for inside the browser: a page's requests to
// them are answered here with a drawn header picture (460 x 215), so a test shows real covers
// without any request leaving the machine. Anything else the page asks for goes its normal way.
import { readDeployConfig } from '../../scripts/deploy.mjs';

/** The text on the covers of the default PC's Steam games, by app id. */
export const steamTitles = { 730: 'COUNTER-STRIKE 2', 570: 'DOTA 2', 1172470: 'APEX LEGENDS', 271590: 'GTA V', 1086940: "BALDUR'S GATE 3", 367520: 'HOLLOW KNIGHT', 587620: 'ŌKAMI HD' };

const esc = (text) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);

function cover(title, hue) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="460" height="215" viewBox="0 0 460 215">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="hsl(${hue} 45% 14%)"/><stop offset="1" stop-color="hsl(${(hue + 40) % 360} 70% 42%)"/></linearGradient></defs>
<rect width="460" height="215" fill="url(#g)"/>
<text x="28" y="124" font-family="sans-serif" font-size="32" font-weight="700" fill="#fff">${esc(title)}</text></svg>`;
}

/**
 * Answers the CDNs for this page: `titles` maps a Steam app id to the text drawn on its cover
 * (others get their app id); app ids in `fail` are refused, as a CDN that cannot be reached is.
 */
export async function standInImageCdn(page, { titles = {}, fail = [] } = {}) {
  for (const origin of readDeployConfig().imageOrigins) {
    await page.route(`${origin}/**`, (route) => {
      const appId = route.request().url().match(/\/steam\/apps\/(\d+)\//)?.[1] ?? '';
      if (fail.includes(appId)) return route.abort('namenotresolved');
      return route.fulfill({
        contentType: 'image/svg+xml',
        body: cover(titles[appId] ?? `APP ${appId}`, (Number(appId) * 37) % 360),
      });
    });
  }
}
