// Debian's Chromium, started the way this machine needs: headless, as root, and kept off the
// network it cannot reach. Never a browser downloaded by a test tool.
export const CHROMIUM = '/usr/bin/chromium';

export const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * Debian's Chromium started with these arguments, through playwright-core (resolved from ui/,
 * so tests outside ui/ start it here).
 */
export async function launchChromium({ timeout = 15_000 } = {}) {
  const { chromium } = await import('playwright-core');
  return chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs, timeout });
}
