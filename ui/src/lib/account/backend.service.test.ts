// The account backend against the local account service (tools/account-service), where the
// client library's own behaviour decides the outcome: a start after the access token's lifetime
// without a connection.
// Needs QUORVEL_ACCOUNT_SERVICE (scripts/test-ui and ctest name the build's service); skipped
// without it.
import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  accountServiceProgram,
  startAccountService,
  type AccountService,
} from '../../../tests/support/account-service.mjs';
import { createCloudAccountBackend, SESSION_STORAGE_KEY, type AccountBackend } from './backend';
import { PROFILE_KEY } from './storage';
import type { AccountUser } from './user';

const HOUR_MS = 3_600_000;

/** A backend as a new start of the window makes it, on the storage the last one left. */
const start = (service: AccountService): AccountBackend =>
  createCloudAccountBackend({ url: service.origin, key: service.publicKey, functionName: 'account-actions' });

const stored = () =>
  localStorage.getItem(SESSION_STORAGE_KEY) !== null || sessionStorage.getItem(SESSION_STORAGE_KEY) !== null;

/** A confirmed account, signed in on this device (session and profile cache stored). */
async function signedUp(service: AccountService, email: string, password: string): Promise<AccountUser> {
  const backend = start(service);
  expect(await backend.signUp('Ana Souza', email, password)).toBeNull();
  return backend.confirmEmail(email, await service.lastCode(email));
}

afterEach(() => {
  vi.useRealTimers();
});

// Without the fix the client library's retries hold the answer for about 25 s: the time-out only
// keeps a hang from holding the run.
describe.skipIf(!accountServiceProgram)('a start after the access token has expired', { timeout: 60_000 }, () => {
  test.each([
    ['without a connection the cached profile lets the user in', true],
    ['with the service in reach the token is renewed and the profile read', false],
  ])('%s', async (_case, offline) => {
    const service = await startAccountService();
    try {
      const user = await signedUp(service, 'ana@example.com', 'primeira1');
      // The cache says something the service does not, so the answer shows where it came from.
      localStorage.setItem(PROFILE_KEY, JSON.stringify({ user: { ...user, name: 'Ana do cache' }, savedAt: Date.now() }));
      if (offline) {
        await service.stop();
        // The client library reports each failed renewal on the console.
        vi.spyOn(console, 'error').mockImplementation(() => {});
      }
      // The PC is switched on two hours later: the one-hour access token is past its lifetime.
      vi.useFakeTimers({ toFake: ['Date'], shouldAdvanceTime: true });
      vi.setSystemTime(Date.now() + 2 * HOUR_MS);
      const restored = await start(service).restore();
      expect(restored).toMatchObject({ id: user.id, name: offline ? 'Ana do cache' : 'Ana Souza', email: 'ana@example.com' });
      // The session stays, so the client renews it once the service is in reach again.
      expect(stored()).toBe(true);
    } finally {
      await service.stop();
    }
  });
});
