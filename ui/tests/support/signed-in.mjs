// A window that opens signed in without an account service: the session a signed-in interface
// keeps in local storage (with the current terms accepted and the tour already seen), and the
// deployment's account service answered in the browser itself with the user's profile row. For
// browser tests of the pages, on a build whose deployment names no real service.
import { readDeployConfig } from '../../scripts/deploy.mjs';

export const TERMS_VERSION = '2026-10-21';

export const offlineUser = {
  id: '00000000-0000-4000-8000-000000000001',
  name: 'Ana Souza',
  email: 'ana@example.com',
  createdAt: Date.UTC(2026, 9, 22, 12),
  termsVersion: TERMS_VERSION,
};

/** Local storage as a signed-in interface leaves it (the keys of src/lib/account). */
export function signedInStorage(user = offlineUser, now = Date.now()) {
  const session = {
    access_token: 'offline',
    refresh_token: 'offline',
    token_type: 'bearer',
    expires_in: 3600,
    // Far from expiring, so the client library never tries to refresh it.
    expires_at: Math.floor(now / 1000) + 10 * 365 * 86400,
    user: {
      id: user.id,
      email: user.email,
      user_metadata: { name: user.name, terms_version: user.termsVersion },
    },
  };
  return {
    'quorvel.session': JSON.stringify(session),
    'quorvel.profile': JSON.stringify({ user, savedAt: now }),
    'quorvel.tour.v1': '1',
  };
}

/**
 * Makes every page load of `page` start signed in as `user` (call before page.goto). The account
 * service of the deployment the interface was built with (`deployFile`, else the default) is
 * answered by the browser: the user's profile row, and 503 for anything else.
 */
export async function openSignedIn(page, { user = offlineUser, deployFile } = {}) {
  await page.addInitScript((items) => {
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
  }, signedInStorage(user));
  const { accountOrigin } = readDeployConfig(deployFile);
  await page.route(`${accountOrigin}/**`, (route) => {
    const { pathname } = new URL(route.request().url());
    const cors = { 'Access-Control-Allow-Origin': '*' };
    if (route.request().method() === 'GET' && pathname === '/rest/v1/profiles') {
      const row = { id: user.id, name: user.name, email: user.email, created_at: new Date(user.createdAt).toISOString() };
      return route.fulfill({ status: 200, headers: cors, contentType: 'application/json', body: JSON.stringify([row]) });
    }
    return route.fulfill({ status: 503, headers: cors, contentType: 'application/json', body: '{"message":"indisponível"}' });
  });
}
