// The account backend against the local account service (tools/account-service), where the
// client library's own behaviour decides the outcome: a start after the access token's lifetime
// without a connection, and a password reset whose new password the service would refuse.
// Needs QUORVEL_ACCOUNT_SERVICE (scripts/test-ui and ctest name the build's service); skipped
// without it.
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import {
  accountServiceProgram,
  startAccountService,
  type AccountService,
} from '../../../tests/support/account-service.mjs';
import { createCloudAccountBackend, SESSION_STORAGE_KEY, type AccountBackend } from './backend';
import { PROFILE_KEY } from './storage';
import type { AccountUser } from './user';

const HOUR_MS = 3_600_000;
const WEAK = 'Senha fraca. Use pelo menos 8 caracteres, misturando letras e números.';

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

/** The service's own answer to a password sign-in: 200 when the password is the account's. */
async function passwordWorks(service: AccountService, email: string, password: string): Promise<boolean> {
  const res = await fetch(`${service.origin}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: service.publicKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  return res.status === 200;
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

describe.skipIf(!accountServiceProgram)('a password reset', () => {
  let service: AccountService;
  beforeAll(async () => {
    service = await startAccountService();
  });
  afterAll(async () => {
    await service?.stop();
  });

  test.each([
    ['without a digit', 'somenteletras'],
    ['without a letter', '1234567890'],
  ])('to a password %s is refused before the code is used; the same code then sets a good one', async (_case, weak) => {
    const email = `reset-${weak}@example.com`;
    await signedUp(service, email, 'primeira1');
    localStorage.clear();
    const backend = start(service);
    await backend.sendPasswordReset(email);
    const code = await service.lastCode(email, 'recovery');

    await expect(backend.resetPassword(email, code, weak)).rejects.toThrow(WEAK);
    expect(stored()).toBe(false);
    expect(await passwordWorks(service, email, 'primeira1')).toBe(true);

    expect(await backend.resetPassword(email, code, 'segunda22')).toMatchObject({ email, name: 'Ana Souza' });
    expect(await passwordWorks(service, email, 'segunda22')).toBe(true);
  });

  test('the service refusing the new password after the code leaves no session behind', async () => {
    const email = 'same@example.com';
    await signedUp(service, email, 'primeira1');
    localStorage.clear();
    const backend = start(service);
    await backend.sendPasswordReset(email);
    const code = await service.lastCode(email, 'recovery');

    await expect(backend.resetPassword(email, code, 'primeira1')).rejects.toThrow('A nova senha precisa ser diferente da atual.');
    expect(stored()).toBe(false);
    // The next start finds nobody signed in.
    expect(await start(service).restore()).toBeNull();
  });
});
