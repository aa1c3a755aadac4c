// The account backend through the real client library, against a small service in memory that
// answers what the library sends (and whatever a case needs to go wrong).
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createCloudAccountBackend, SESSION_STORAGE_KEY, type AccountBackend } from './backend';
import { currentTermsVersion } from './config';
import { EmailNotConfirmedError } from './errors';
import { PROFILE_KEY, REMEMBER_KEY, writeCachedProfile } from './storage';
import type { AccountUser } from './user';

const ORIGIN = 'http://127.0.0.1:1';
const HOUR = 3600;

interface Account {
  id: string;
  email: string;
  password: string;
  confirmed: boolean;
  metadata: Record<string, unknown>;
  name: string;
}

type Answer = Response | 'offline' | undefined;

/** The requests the library sends, answered like the service, with per-route overrides. */
class Service {
  accounts: Account[] = [];
  requests: string[] = [];
  reports: Record<string, unknown>[] = [];
  /** A route ("METHOD /path") answered another way: a response, or no answer at all. */
  overrides = new Map<string, (body: unknown) => Answer>();
  profileRows = true;

  add(over: Partial<Account> = {}): Account {
    const account: Account = {
      id: `u-${this.accounts.length + 1}`,
      email: 'ana@example.com',
      password: 'senha1234',
      confirmed: true,
      metadata: { name: 'Ana', terms_version: currentTermsVersion },
      name: 'Ana Souza',
      ...over,
    };
    this.accounts.push(account);
    return account;
  }

  private user(a: Account) {
    return { id: a.id, aud: 'authenticated', role: 'authenticated', email: a.email, user_metadata: a.metadata, app_metadata: {} };
  }

  private session(a: Account) {
    return {
      access_token: `token-${a.id}`,
      token_type: 'bearer',
      expires_in: HOUR,
      expires_at: Math.floor(Date.now() / 1000) + HOUR,
      refresh_token: `refresh-${a.id}`,
      user: this.user(a),
    };
  }

  private signedIn(headers: Headers): Account | undefined {
    const token = headers.get('authorization')?.replace('Bearer token-', '');
    return this.accounts.find((a) => a.id === token);
  }

  fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const request = new Request(input, init);
    const url = new URL(request.url);
    const route = `${request.method} ${url.pathname}`;
    this.requests.push(`${route}${url.search}`);
    const text = init.body === undefined || init.body === null ? '' : String(init.body);
    const body: unknown = text ? JSON.parse(text) : null;
    const override = this.overrides.get(route)?.(body);
    if (override === 'offline') throw new TypeError('Failed to fetch');
    if (override) return override;
    const json = (status: number, value: unknown) =>
      new Response(value === null ? null : JSON.stringify(value), {
        status,
        headers: { 'Content-Type': 'application/json', 'X-Supabase-Api-Version': '2024-01-01' },
      });
    const b = (body ?? {}) as Record<string, unknown>;
    const me = this.signedIn(request.headers);
    switch (route) {
      case 'POST /auth/v1/token': {
        const a = this.accounts.find((x) => x.email === b.email && x.password === b.password);
        if (!a) return json(400, { code: 'invalid_credentials', message: 'Invalid login credentials' });
        if (!a.confirmed) return json(400, { code: 'email_not_confirmed', message: 'Email not confirmed' });
        return json(200, this.session(a));
      }
      case 'POST /auth/v1/signup': {
        const options = b as { email: string; password: string; data?: Record<string, unknown> };
        const a = this.add({ email: options.email, password: options.password, confirmed: false, metadata: options.data ?? {} });
        return json(200, this.user(a));
      }
      case 'PUT /auth/v1/user': {
        if (!me) return json(401, { code: 'no_authorization', message: 'no' });
        if (typeof b.password === 'string') me.password = b.password;
        if (b.data) me.metadata = { ...me.metadata, ...(b.data as object) };
        return json(200, this.user(me));
      }
      case 'POST /auth/v1/logout':
        return new Response(null, { status: 204 });
      case 'GET /rest/v1/profiles': {
        if (!me || !this.profileRows) return json(200, []);
        return json(200, [{ id: me.id, name: me.name, email: me.email, created_at: '2026-10-22T12:00:00+00:00' }]);
      }
      case 'POST /rest/v1/problem_reports':
        this.reports.push(b);
        return new Response(null, { status: 201 });
      case 'POST /functions/v1/account-actions':
        this.accounts = this.accounts.filter((a) => a !== me);
        return json(200, { ok: true });
      default:
        return json(404, { message: 'no route' });
    }
  };
}

let service: Service;
let backend: AccountBackend;

afterEach(() => {
  vi.useRealTimers();
});

beforeEach(() => {
  service = new Service();
  backend = createCloudAccountBackend({ url: ORIGIN, key: 'sb_publishable_test', functionName: 'account-actions', fetch: service.fetch });
});

const stored = () => ({
  local: localStorage.getItem(SESSION_STORAGE_KEY) !== null,
  session: sessionStorage.getItem(SESSION_STORAGE_KEY) !== null,
});

describe('signing in and staying signed in', () => {
  test('no stored session: nobody, and not one request', async () => {
    expect(await backend.restore()).toBeNull();
    expect(service.requests).toEqual([]);
  });

  test('signed in with "remember" the session survives in local storage; without it, only in the session', async () => {
    service.add();
    const user = await backend.signIn('ana@example.com', 'senha1234', true);
    expect(user).toMatchObject({ id: 'u-1', name: 'Ana Souza', email: 'ana@example.com', termsVersion: currentTermsVersion });
    expect(user.createdAt).toBe(Date.parse('2026-10-22T12:00:00+00:00'));
    expect(stored()).toEqual({ local: true, session: false });
    expect(localStorage.getItem(REMEMBER_KEY)).toBe('1');

    await backend.signOut();
    expect(stored()).toEqual({ local: false, session: false });
    expect(localStorage.getItem(PROFILE_KEY)).toBeNull();

    await backend.signIn('ana@example.com', 'senha1234', false);
    expect(stored()).toEqual({ local: false, session: true });
    expect(localStorage.getItem(REMEMBER_KEY)).toBe('0');
    // A later start of the same page finds it again.
    const again = createCloudAccountBackend({ url: ORIGIN, key: 'k', functionName: 'account-actions', fetch: service.fetch });
    expect(await again.restore()).toMatchObject({ id: 'u-1' });
  });

  test('sign-up records the current terms and always remembers; a code is needed before the session', async () => {
    localStorage.setItem(REMEMBER_KEY, '0');
    expect(await backend.signUp('Bia', 'bia@example.com', 'senha1234')).toBeNull();
    expect(localStorage.getItem(REMEMBER_KEY)).toBe('1');
    expect(service.accounts[0]?.metadata).toMatchObject({ name: 'Bia', terms_version: currentTermsVersion });
    expect(Date.parse(String(service.accounts[0]?.metadata.terms_accepted_at))).toBeGreaterThan(0);
  });

  test('an unconfirmed account is refused with the e-mail it was tried with', async () => {
    service.add({ confirmed: false });
    const refusal = await backend.signIn('ana@example.com', 'senha1234', true).catch((e: unknown) => e);
    expect(refusal).toBeInstanceOf(EmailNotConfirmedError);
    expect(refusal).toMatchObject({ email: 'ana@example.com', message: 'Confirme seu e-mail com o código que enviamos.' });
  });

  test('a wrong password reads as the service says it', async () => {
    service.add();
    await expect(backend.signIn('ana@example.com', 'errada123', true)).rejects.toThrow('E-mail ou senha incorretos.');
  });

  test('signing out without a connection still ends the session on this device', async () => {
    service.add();
    await backend.signIn('ana@example.com', 'senha1234', true);
    service.overrides.set('POST /auth/v1/logout', () => 'offline');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await backend.signOut();
    expect(stored()).toEqual({ local: false, session: false });
    expect(await backend.restore()).toBeNull();
  });

  test('accepting the terms writes the version in force', async () => {
    service.add({ metadata: { name: 'Ana', terms_version: '2025-01-01' } });
    expect((await backend.signIn('ana@example.com', 'senha1234', true)).termsVersion).toBe('2025-01-01');
    const user = await backend.acceptTerms();
    expect(user.termsVersion).toBe(currentTermsVersion);
    expect(service.accounts[0]?.metadata.terms_version).toBe(currentTermsVersion);
  });
});

describe('the profile read and the offline cache', () => {
  const cached = (over: Partial<AccountUser> = {}): AccountUser => ({
    id: 'u-1',
    name: 'Ana do cache',
    email: 'ana@example.com',
    createdAt: 1,
    termsVersion: currentTermsVersion,
    ...over,
  });

  beforeEach(async () => {
    service.add();
    await backend.signIn('ana@example.com', 'senha1234', true);
  });

  test('without a connection the cached profile of the same user lets the user in', async () => {
    writeCachedProfile(cached());
    service.overrides.set('GET /rest/v1/profiles', () => 'offline');
    expect(await backend.restore()).toMatchObject({ name: 'Ana do cache' });
    // One try, no retries: an offline start does not wait.
    expect(service.requests.filter((r) => r.startsWith('GET /rest/v1/profiles'))).toHaveLength(2);
  });

  test.each([
    ['the cached profile lets the user in', true],
    ['without a usable cache the restore fails', false],
  ])('a start after the token expired, without a connection: %s, on the first failed renewal', { timeout: 60_000 }, async (_case, usable) => {
    writeCachedProfile(cached(usable ? {} : { id: 'u-9' }));
    service.overrides.set('POST /auth/v1/token', () => 'offline');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    // Two hours on: the one-hour token is past its lifetime and must be renewed first.
    vi.useFakeTimers({ toFake: ['Date'], shouldAdvanceTime: true });
    vi.setSystemTime(Date.now() + 2 * HOUR * 1000);
    const restart = createCloudAccountBackend({ url: ORIGIN, key: 'k', functionName: 'account-actions', fetch: service.fetch });
    const answer = await restart.restore().catch((e: unknown) => e);
    // The client library would try again for about 25 s; the answer came on the first failure.
    expect(service.requests.filter((r) => r === 'POST /auth/v1/token?grant_type=refresh_token')).toHaveLength(1);
    expect(answer).toMatchObject(usable ? { name: 'Ana do cache' } : { message: 'Sem conexão com o servidor. Confira sua internet.' });
    expect(stored().local).toBe(true);
  });

  test('without a connection and without a usable cache the restore fails', async () => {
    writeCachedProfile(cached({ id: 'u-9' }));
    service.overrides.set('GET /rest/v1/profiles', () => 'offline');
    await expect(backend.restore()).rejects.toThrow('Sem conexão com o servidor. Confira sua internet.');
  });

  test('a read that finds no row and reports no error uses the cache, else fails with the generic sentence', async () => {
    service.profileRows = false;
    writeCachedProfile(cached());
    expect(await backend.restore()).toMatchObject({ name: 'Ana do cache' });
    localStorage.removeItem(PROFILE_KEY);
    await expect(backend.restore()).rejects.toThrow('Algo deu errado.');
  });

  test('a refusal with a code does not fall back to the cache', async () => {
    writeCachedProfile(cached());
    service.overrides.set(
      'GET /rest/v1/profiles',
      () => new Response(JSON.stringify({ code: '42501', message: 'permissão negada' }), { status: 403 }),
    );
    await expect(backend.restore()).rejects.toThrow('permissão negada');
  });

  test('a profile read that succeeds refreshes the cache', async () => {
    const saved = JSON.parse(localStorage.getItem(PROFILE_KEY) ?? 'null') as { user: AccountUser; savedAt: number };
    expect(saved.user).toMatchObject({ id: 'u-1', name: 'Ana Souza' });
    expect(Math.abs(saved.savedAt - Date.now())).toBeLessThan(5_000);
  });
});

describe('deleting the account', () => {
  beforeEach(async () => {
    service.add();
    await backend.signIn('ana@example.com', 'senha1234', true);
  });

  test('a wrong password says so and calls nothing else', async () => {
    service.requests = [];
    await expect(backend.deleteAccount('errada123')).rejects.toThrow('Senha atual incorreta.');
    expect(service.requests).toEqual(['POST /auth/v1/token?grant_type=password']);
  });

  test.each([
    ['an error status with its reason', new Response('{"error":"X"}', { status: 400 }), 'X'],
    ['an error status with a body that is not JSON', new Response('<html>', { status: 500 }), 'O servidor recusou o pedido.'],
    ['an error status without a reason', new Response('{}', { status: 400 }), 'O servidor recusou o pedido.'],
    ['no answer', 'offline' as const, 'Sem conexão com o servidor. Confira sua internet.'],
  ])('the function answering %s', async (_case, answer, text) => {
    service.overrides.set('POST /functions/v1/account-actions', () => answer);
    await expect(backend.deleteAccount('senha1234')).rejects.toThrow(text);
    expect(stored().local).toBe(true);
  });

  test('done: the account, the cached profile and the session on this device go', async () => {
    await backend.deleteAccount('senha1234');
    expect(service.accounts).toEqual([]);
    expect(localStorage.getItem(PROFILE_KEY)).toBeNull();
    expect(stored()).toEqual({ local: false, session: false });
    expect(service.requests.at(-1)).toBe('POST /auth/v1/logout?scope=local');
  });
});

describe('problem reports', () => {
  const report = {
    category: 'bug' as const,
    message: 'x'.repeat(5000),
    app_version: '0.9.1',
    system: null,
    logs: `${'a'.repeat(10_000)}${'b'.repeat(20_000)}`,
  };

  test('need a session', async () => {
    await expect(backend.sendReport(report)).rejects.toThrow('Sua sessão expirou. Entre de novo.');
  });

  test('keep the first 4000 characters of the message and the last 20,000 of the logs', async () => {
    service.add();
    await backend.signIn('ana@example.com', 'senha1234', true);
    await backend.sendReport({ ...report, app_version: 'v'.repeat(50) });
    const row = service.reports[0] as typeof report;
    expect(row.message).toBe('x'.repeat(4000));
    expect(row.logs).toBe('b'.repeat(20_000));
    expect(row.app_version).toHaveLength(40);
  });

  test.each([
    ['a rule of the service: its own message', { code: 'P0001', message: 'Você já enviou 5 relatos na última hora.' }, 'Você já enviou 5 relatos na última hora.'],
    ['another refusal: the account texts', { code: 'over_request_rate_limit', message: 'x' }, 'Muitas tentativas. Espere um pouco e tente de novo.'],
  ])('refused by %s', async (_case, refusal, text) => {
    service.add();
    await backend.signIn('ana@example.com', 'senha1234', true);
    service.overrides.set('POST /rest/v1/problem_reports', () => new Response(JSON.stringify(refusal), { status: 400 }));
    await expect(backend.sendReport(report)).rejects.toThrow(text);
  });
});
