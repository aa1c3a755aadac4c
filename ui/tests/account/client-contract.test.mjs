// The contract between the official account-service client and the local account service:
// every flow the interface's account layer uses, driven through the real client library,
// with each HTTP request it sends recorded and compared. What this file expects is what the
// local service must answer and what the hosted one is called with.
// Needs QUORVEL_ACCOUNT_SERVICE and NODE_OPTIONS=--experimental-websocket (ctest sets both);
// skipped without the program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createClient } from '@supabase/supabase-js';
import { accountServiceProgram, startAccountService } from '../support/account-service.mjs';

const skip = !accountServiceProgram;
const TERMS = '2026-10-21';

/** A storage like the page's, in memory. */
function memoryStorage() {
  const items = new Map();
  return {
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => void items.set(k, v),
    removeItem: (k) => void items.delete(k),
  };
}

/**
 * A client as the interface builds it (session persisted through a storage adapter, refreshed
 * by the library, never read from the address), whose every request is recorded.
 */
function recordingClient(service) {
  const requests = [];
  const storage = memoryStorage();
  const client = createClient(service.origin, service.publicKey, {
    auth: { storage, storageKey: 'quorvel-test-auth', persistSession: true, autoRefreshToken: true, detectSessionInUrl: false },
    global: {
      fetch: async (input, init = {}) => {
        const request = new Request(input, init);
        const url = new URL(request.url);
        requests.push({
          line: `${request.method} ${url.pathname}${decodeURIComponent(url.search)}`,
          headers: Object.fromEntries(request.headers),
          body: init.body === undefined ? undefined : JSON.parse(init.body),
        });
        return fetch(request);
      },
    },
  });
  /** The request lines sent since the last call. */
  const take = () => requests.splice(0).map((r) => r.line);
  return { client, storage, requests, take, all: [] };
}

let service;
before(async () => {
  if (skip) return;
  service = await startAccountService();
});
after(async () => {
  await service?.stop();
});

/** Raw calls, for what the client library never sends (a refresh token used twice). */
async function raw(method, path, { token, body, headers = {} } = {}) {
  const res = await fetch(service.origin + path, {
    method,
    headers: {
      apikey: service.publicKey,
      Authorization: `Bearer ${token ?? service.publicKey}`,
      'Content-Type': 'application/json',
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, headers: res.headers, body: text === '' ? null : JSON.parse(text) };
}

describe('the client library against the local service', { skip }, () => {
  const email = 'ana.souza@example.com';
  const password = 'primeira1';
  let session;
  let uid;

  test('sign-up with an e-mail code, then the profile, the terms and a report', async () => {
    const { client, take, requests } = recordingClient(service);

    // Sign-up: no session until the address is confirmed; the code goes to the outbox.
    const signUp = await client.auth.signUp({
      email: '  Ana.Souza@Example.com ',
      password,
      options: { data: { name: 'Ana Souza', terms_version: TERMS, terms_accepted_at: '2026-10-22T10:00:00.000Z' } },
    });
    assert.equal(signUp.error, null);
    assert.equal(signUp.data.session, null);
    assert.equal(signUp.data.user.email, email);
    assert.equal(signUp.data.user.user_metadata.name, 'Ana Souza');
    assert.deepEqual(take(), ['POST /auth/v1/signup']);
    const [mail] = await service.mails(email);
    assert.match(mail.code, /^\d{6}$/);
    assert.equal(mail.kind, 'signup');
    assert.ok(mail.text.includes(mail.code));
    assert.ok(service.log.some((l) => l.includes(email) && l.includes(mail.code)), 'the code is printed too');

    // Signing in before confirming is refused with its own code.
    const early = await client.auth.signInWithPassword({ email, password });
    assert.equal(early.error?.code, 'email_not_confirmed');
    assert.equal(early.error?.status, 400);
    assert.deepEqual(take(), ['POST /auth/v1/token?grant_type=password']);

    // A new code replaces the first one.
    assert.equal((await client.auth.resend({ type: 'signup', email })).error, null);
    assert.deepEqual(take(), ['POST /auth/v1/resend']);
    const code = await service.lastCode(email);
    if (code !== mail.code) {
      const old = await client.auth.verifyOtp({ email, token: mail.code, type: 'email' });
      assert.equal(old.error?.code, 'otp_expired', 'the replaced code no longer works');
      take();
    }

    const wrong = await client.auth.verifyOtp({ email, token: code === '000000' ? '111111' : '000000', type: 'email' });
    assert.equal(wrong.error?.code, 'otp_expired');
    assert.equal(wrong.error?.status, 403);
    const confirmed = await client.auth.verifyOtp({ email, token: code, type: 'email' });
    assert.equal(confirmed.error, null);
    assert.deepEqual(take(), ['POST /auth/v1/verify', 'POST /auth/v1/verify']);
    session = confirmed.data.session;
    uid = session.user.id;
    assert.equal(session.token_type, 'bearer');
    assert.ok(session.expires_at > Date.now() / 1000);
    assert.equal(session.user.user_metadata.terms_version, TERMS);
    assert.ok(session.user.email_confirmed_at);
    assert.equal((await client.auth.getSession()).data.session?.user.id, uid, 'the session is stored');

    // The profile row made with the account, read whole.
    const profile = await client.from('profiles').select('*').eq('id', uid).maybeSingle();
    assert.equal(profile.error, null);
    assert.deepEqual(Object.keys(profile.data), ['id', 'name', 'email', 'created_at', 'updated_at']);
    assert.equal(profile.data.name, 'Ana Souza');
    assert.equal(profile.data.email, email);
    assert.ok(Math.abs(new Date(profile.data.created_at).getTime() - Date.now()) < 60_000);
    assert.deepEqual(take(), [`GET /rest/v1/profiles?select=*&id=eq.${uid}`]);

    // The name, the only column its owner may change.
    const renamed = await client.from('profiles').update({ name: 'Ana Clara' }).eq('id', uid);
    assert.equal(renamed.error, null);
    assert.equal(renamed.status, 204);
    const single = await client.from('profiles').select('*').eq('id', uid).single();
    assert.equal(single.data.name, 'Ana Clara');
    assert.deepEqual(take(), [`PATCH /rest/v1/profiles?id=eq.${uid}`, `GET /rest/v1/profiles?select=*&id=eq.${uid}`]);
    const email_change = await client.from('profiles').update({ email: 'outra@example.com' }).eq('id', uid);
    assert.equal(email_change.error?.code, '42501');
    take();

    // Accepting the terms writes the user's metadata; the stored session follows.
    const accepted = await client.auth.updateUser({ data: { terms_version: '2027-01-01', terms_accepted_at: 'x' } });
    assert.equal(accepted.error, null);
    assert.equal(accepted.data.user.user_metadata.terms_version, '2027-01-01');
    assert.equal(accepted.data.user.user_metadata.name, 'Ana Souza', 'other metadata stays');
    const reread = (await client.auth.getSession()).data.session;
    assert.equal(reread.user.user_metadata.terms_version, '2027-01-01');
    assert.deepEqual(take(), ['PUT /auth/v1/user']);

    // A problem report, and one the service's rule refuses with P0001 and its own message.
    const report = {
      category: 'bug',
      message: 'O painel não abre depois da atualização.',
      app_version: '0.9.1',
      system: { windows: 'Windows 11 Pro 23H2', nucleos: '8/16', placas_de_video: [] },
      logs: 'Erros recentes:\nfalhou em C:\\Users\\<usuario>\\AppData',
    };
    const sent = await client.from('problem_reports').insert(report);
    assert.equal(sent.error, null);
    assert.equal(sent.status, 201);
    const refused = await client.from('problem_reports').insert({ ...report, message: '  abc  ' });
    assert.equal(refused.error?.code, 'P0001');
    assert.equal(refused.error?.message, 'Escreva pelo menos 5 caracteres sobre o problema.');
    assert.deepEqual(take(), ['POST /rest/v1/problem_reports', 'POST /rest/v1/problem_reports']);
    const mine = await client.from('problem_reports').select('category,message,system,logs');
    assert.deepEqual(mine.data, [{ category: 'bug', message: report.message, system: report.system, logs: report.logs }]);
    take();

    // What every request carried.
    for (const r of requests) {
      assert.equal(r.headers.apikey, service.publicKey);
      assert.match(r.headers['x-client-info'], /^supabase-js/);
    }
  });

  test('password changes, sign-in and sign-out on one device or all', async () => {
    const { client, take } = recordingClient(service);
    const bad = await client.auth.signInWithPassword({ email, password: 'errada123' });
    assert.equal(bad.error?.code, 'invalid_credentials');
    const nobody = await client.auth.signInWithPassword({ email: 'ninguem@example.com', password });
    assert.equal(nobody.error?.code, 'invalid_credentials', 'an unknown address reads as a wrong password');
    const signed = await client.auth.signInWithPassword({ email, password });
    assert.equal(signed.error, null);
    assert.deepEqual(take(), Array(3).fill('POST /auth/v1/token?grant_type=password'));

    // The checks of a new password, each with its code.
    const cases = [
      ['the same password', password, 'same_password'],
      ['too short', 'a1b2c3', 'weak_password'],
      ['letters only', 'abcdefghij', 'weak_password'],
    ];
    for (const [name, next, code] of cases) {
      const { error } = await client.auth.updateUser({ password: next });
      assert.equal(error?.code, code, name);
      assert.equal(error?.status, 422, name);
    }
    const { data: other } = await recordingClient(service).client.auth.signInWithPassword({ email, password });
    const changed = await client.auth.updateUser({ password: 'segunda22' });
    assert.equal(changed.error, null);
    assert.deepEqual(take(), Array(4).fill('PUT /auth/v1/user'));
    // The new password ends the account's other sessions.
    assert.equal((await raw('GET', '/auth/v1/user', { token: other.session.access_token })).body.code, 'session_not_found');
    assert.equal((await client.auth.signInWithPassword({ email, password })).error?.code, 'invalid_credentials');
    assert.equal((await client.auth.signInWithPassword({ email, password: 'segunda22' })).error, null);
    take();

    const current = (await client.auth.getSession()).data.session;
    assert.equal((await client.auth.signOut({ scope: 'local' })).error, null);
    assert.deepEqual(take(), ['POST /auth/v1/logout?scope=local']);
    assert.equal((await client.auth.getSession()).data.session, null);
    assert.equal((await raw('GET', '/auth/v1/user', { token: current.access_token })).status, 403);

    // Global sign-out ends the sessions of every device.
    const devices = [recordingClient(service), recordingClient(service)];
    for (const d of devices) assert.equal((await d.client.auth.signInWithPassword({ email, password: 'segunda22' })).error, null);
    const elsewhere = (await devices[1].client.auth.getSession()).data.session;
    assert.equal((await devices[0].client.auth.signOut({ scope: 'global' })).error, null);
    assert.deepEqual(devices[0].take().slice(-1), ['POST /auth/v1/logout?scope=global']);
    assert.equal((await raw('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: elsewhere.refresh_token } })).body.code,
      'refresh_token_not_found');
    // The library signs out locally even when the service no longer knows the session.
    assert.equal((await devices[1].client.auth.signOut({ scope: 'local' })).error, null);
  });

  test('forgotten password: a recovery code signs in and the new password is set', async () => {
    const { client, take, storage } = recordingClient(service);
    assert.equal((await client.auth.resetPasswordForEmail(email)).error, null);
    assert.equal((await client.auth.resetPasswordForEmail('ninguem@example.com')).error, null, 'unknown addresses get the same answer');
    assert.deepEqual(take(), ['POST /auth/v1/recover', 'POST /auth/v1/recover']);
    assert.equal((await service.mails('ninguem@example.com')).length, 0);
    const code = await service.lastCode(email, 'recovery');
    const signupKind = await client.auth.verifyOtp({ email, token: code, type: 'email' });
    assert.equal(signupKind.error?.code, 'otp_expired', 'a recovery code is not a sign-up code');
    const verified = await client.auth.verifyOtp({ email, token: code, type: 'recovery' });
    assert.equal(verified.error, null);
    assert.equal((await client.auth.updateUser({ password: 'terceira3' })).error, null);
    assert.deepEqual(take(), ['POST /auth/v1/verify', 'POST /auth/v1/verify', 'PUT /auth/v1/user']);
    assert.equal((await client.auth.verifyOtp({ email, token: code, type: 'recovery' })).error?.code, 'otp_expired', 'a code works once');
    assert.ok(storage.items.has('quorvel-test-auth'), 'the session went through the storage adapter');
  });

  test('refresh tokens rotate; a refresh token used twice ends its session', async () => {
    const { client, take } = recordingClient(service);
    const signed = await client.auth.signInWithPassword({ email, password: 'terceira3' });
    const first = signed.data.session;
    const refreshed = await client.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.notEqual(refreshed.data.session.refresh_token, first.refresh_token);
    assert.deepEqual(take(), ['POST /auth/v1/token?grant_type=password', 'POST /auth/v1/token?grant_type=refresh_token']);

    const reused = await raw('POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: first.refresh_token } });
    assert.equal(reused.status, 400);
    assert.equal(reused.body.code, 'refresh_token_already_used');
    const again = await client.auth.refreshSession();
    assert.equal(again.error?.code, 'refresh_token_not_found', 'the newer token of the session went with it');
    const rows = await raw('GET', `/rest/v1/profiles?select=id&id=eq.${uid}`, { token: refreshed.data.session.access_token });
    assert.equal(rows.status, 401, 'the ended session\'s access token is refused');
  });

  test('an access token near its end is refreshed by the library before the call', async () => {
    const short = await startAccountService({ args: ['--access-ttl', '30'] });
    try {
      const { client, take } = recordingClient(short);
      await client.auth.signUp({ email: 'bia@example.com', password: 'senha1234', options: { data: { name: 'Bia' } } });
      await client.auth.verifyOtp({ email: 'bia@example.com', token: await short.lastCode('bia@example.com'), type: 'email' });
      const { data: { session } } = await client.auth.getSession();
      take();
      assert.equal(session.expires_in, 30);
      // Within the library's margin before the end, every call first takes a new token.
      const profile = await client.from('profiles').select('name').eq('id', session.user.id).maybeSingle();
      assert.equal(profile.data?.name, 'Bia');
      assert.deepEqual(take(), ['POST /auth/v1/token?grant_type=refresh_token', `GET /rest/v1/profiles?select=name&id=eq.${session.user.id}`]);
    } finally {
      await short.stop();
    }
  });

  test('the account-actions function deletes the account and all it kept', async () => {
    const { client, take } = recordingClient(service);
    await client.auth.signInWithPassword({ email, password: 'terceira3' });
    take();
    const unknown = await client.functions.invoke('account-actions', { body: { action: 'rename-account' } });
    assert.equal(unknown.error?.name, 'FunctionsHttpError');
    assert.deepEqual(await unknown.error.context.json(), { error: 'Ação desconhecida.' });
    const deleted = await client.functions.invoke('account-actions', { body: { action: 'delete-account' } });
    assert.equal(deleted.error, null);
    assert.deepEqual(deleted.data, { ok: true });
    assert.deepEqual(take(), ['POST /functions/v1/account-actions', 'POST /functions/v1/account-actions']);
    assert.equal((await client.auth.signOut({ scope: 'local' })).error, null, 'signing out after the deletion works');
    assert.deepEqual(take(), ['POST /auth/v1/logout?scope=local']);
    const gone = await client.auth.signInWithPassword({ email, password: 'terceira3' });
    assert.equal(gone.error?.code, 'invalid_credentials');

    // The address is free again: a new sign-up starts from nothing.
    const fresh = await client.auth.signUp({ email, password: 'nova12345', options: { data: { name: 'Ana' } } });
    assert.equal(fresh.error, null);
    assert.notEqual(fresh.data.user.id, uid);
    assert.equal(fresh.data.user.user_metadata.terms_version, undefined);
  });

  test('errors the interface turns into its own texts keep their codes', async () => {
    const { client } = recordingClient(service);
    const cases = [
      ['an address that is not one', () => client.auth.signUp({ email: 'ana@', password: 'senha1234' }), 'email_address_invalid', 400],
      ['a weak password at sign-up', () => client.auth.signUp({ email: 'weak@example.com', password: 'curta1' }), 'weak_password', 422],
      ['an account that already exists', async () => {
        await client.auth.signUp({ email: 'caio@example.com', password: 'senha1234' });
        await client.auth.verifyOtp({ email: 'caio@example.com', token: await service.lastCode('caio@example.com'), type: 'email' });
        return client.auth.signUp({ email: 'caio@example.com', password: 'senha1234' });
      }, 'user_already_exists', 422],
    ];
    for (const [name, call, code, status] of cases) {
      const { error } = await call();
      assert.equal(error?.code, code, name);
      assert.equal(error?.status, status, name);
    }
    const { data: { session } } = await client.auth.getSession();
    const noSession = await recordingClient(service).client.from('problem_reports').insert({ category: 'bug', message: 'sem sessão', app_version: '0.9.1' });
    assert.equal(noSession.error?.code, '42501');
    assert.ok(session, 'the confirmed account is signed in');
  });
});

describe('the requests a page sends across origins', { skip }, () => {
  test('preflights from the app and from loopback pages are answered; others are refused', async () => {
    const headers = 'apikey, authorization, content-type, x-client-info, x-supabase-api-version, content-profile, accept-profile, prefer';
    for (const origin of ['quorvel://app', 'http://127.0.0.1:45678']) {
      const res = await fetch(`${service.origin}/auth/v1/token?grant_type=password`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': headers },
      });
      assert.ok(res.status === 200 || res.status === 204, origin);
      assert.equal(res.headers.get('access-control-allow-origin'), origin);
      assert.match(res.headers.get('access-control-allow-methods'), /PATCH/);
      for (const h of headers.split(', ')) assert.ok(res.headers.get('access-control-allow-headers').includes(h), h);
      const answer = await raw('POST', '/auth/v1/token?grant_type=password', { headers: { Origin: origin }, body: { email: 'x@example.com', password: 'x' } });
      assert.equal(answer.headers.get('access-control-allow-origin'), origin);
      assert.match(answer.headers.get('access-control-expose-headers'), /X-Supabase-Api-Version/);
    }
    const evil = await fetch(`${service.origin}/auth/v1/signup`, {
      method: 'OPTIONS',
      headers: { Origin: 'https://evil.example', 'Access-Control-Request-Method': 'POST' },
    });
    assert.equal(evil.status, 403);
    assert.equal(evil.headers.get('access-control-allow-origin'), null);
  });
});
