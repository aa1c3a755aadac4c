// The official client library inside Debian's Chromium, on a page of another loopback origin
// (as the test server's page is), against the local account service: the preflights pass, the
// answers and their API-version header are readable, and a page of an origin the service does
// not know is refused. Needs QUORVEL_ACCOUNT_SERVICE; skipped without it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';
import { CHROMIUM, chromiumArgs } from '../support/chromium.mjs';
import { accountServiceProgram, startAccountService } from '../support/account-service.mjs';

const skip = !accountServiceProgram;
const library = createRequire(import.meta.url).resolve('@supabase/supabase-js/dist/umd/supabase.js');

let service;
let browser;
const pages = [];

/** A page with the client library, served on `host`. */
async function pageServer(host) {
  const script = await readFile(library);
  const server = createServer((req, res) => {
    if (req.url === '/supabase.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      res.end(script);
    } else {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><meta charset="utf-8"><script src="/supabase.js"></script>');
    }
  });
  await new Promise((resolve) => server.listen(0, host, resolve));
  pages.push(server);
  return `http://${host}:${server.address().port}/`;
}

before(async () => {
  if (skip) return;
  service = await startAccountService();
  browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs });
});
after(async () => {
  await browser?.close();
  for (const p of pages) p.close();
  await service?.stop();
});

test('the client library in a browser page signs up, confirms and uses the tables across origins', { skip }, async () => {
  const page = await browser.newPage();
  await page.goto(await pageServer('127.0.0.1'));
  const email = 'navegador@example.com';
  await page.evaluate(({ origin, key }) => {
    window.client = window.supabase.createClient(origin, key, {
      auth: { persistSession: true, autoRefreshToken: true, detectSessionInUrl: false },
    });
  }, { origin: service.origin, key: service.publicKey });

  const signUp = await page.evaluate(async (address) => {
    const { data, error } = await window.client.auth.signUp({ email: address, password: 'senha1234', options: { data: { name: 'Nav' } } });
    const unconfirmed = await window.client.auth.signInWithPassword({ email: address, password: 'senha1234' });
    return { user: data.user?.email, error, refusal: unconfirmed.error?.code };
  }, email);
  assert.deepEqual(signUp, { user: email, error: null, refusal: 'email_not_confirmed' });

  const code = await service.lastCode(email);
  const after = await page.evaluate(async ({ address, token }) => {
    const confirmed = await window.client.auth.verifyOtp({ email: address, token, type: 'email' });
    const uid = confirmed.data.session.user.id;
    const profile = await window.client.from('profiles').select('*').eq('id', uid).maybeSingle();
    const renamed = await window.client.from('profiles').update({ name: 'Navegadora' }).eq('id', uid);
    const report = await window.client.from('problem_reports').insert({ category: 'outro', message: 'abc', app_version: '0.9.1' });
    const terms = await window.client.auth.updateUser({ data: { terms_version: '2026-10-21' } });
    const action = await window.client.functions.invoke('account-actions', { body: { action: 'delete-account' } });
    await window.client.auth.signOut({ scope: 'local' });
    return {
      name: profile.data?.name,
      renamed: renamed.status,
      report: [report.error?.code, report.error?.message],
      terms: terms.data.user?.user_metadata.terms_version,
      deleted: action.data,
      session: (await window.client.auth.getSession()).data.session,
    };
  }, { address: email, token: code });
  assert.deepEqual(after, {
    name: 'Nav',
    renamed: 204,
    report: ['P0001', 'Escreva pelo menos 5 caracteres sobre o problema.'],
    terms: '2026-10-21',
    deleted: { ok: true },
    session: null,
  });
});

test('a page of an origin the service does not know cannot call it', { skip }, async () => {
  const page = await browser.newPage();
  await page.goto(await pageServer('127.0.0.2'));
  const answer = await page.evaluate(async ({ origin, key }) => {
    const client = window.supabase.createClient(origin, key, { auth: { persistSession: false } });
    const { error } = await client.auth.signInWithPassword({ email: 'x@example.com', password: 'senha1234' });
    return { name: error?.name, status: error?.status };
  }, { origin: service.origin, key: service.publicKey });
  assert.deepEqual(answer, { name: 'AuthRetryableFetchError', status: 0 });
});
