import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, test } from 'vitest';
import { authErrorMessages, isConnectionFailure } from './errors';
import { meetsPasswordRule } from './password';
import { authTokenStorage, PROFILE_KEY, readCachedProfile, REMEMBER_KEY } from './storage';
import { toAccountUser, type AccountUser } from './user';

describe('the account texts', () => {
  test.each([
    ['invalid_credentials', 'Invalid login credentials', 'E-mail ou senha incorretos.'],
    ['email_not_confirmed', 'Email not confirmed', 'Confirme seu e-mail com o código que enviamos.'],
    ['user_already_exists', 'x', 'Já existe uma conta com este e-mail. Entre com sua senha.'],
    ['email_exists', 'x', 'Já existe uma conta com este e-mail. Entre com sua senha.'],
    ['otp_expired', 'Token has expired or is invalid', 'Código inválido ou vencido. Peça um novo.'],
    ['weak_password', 'x', 'Senha fraca. Use pelo menos 8 caracteres, misturando letras e números.'],
    ['same_password', 'x', 'A nova senha precisa ser diferente da atual.'],
    ['over_email_send_rate_limit', 'x', 'Muitos e-mails em pouco tempo. Espere um minuto e tente de novo.'],
    ['over_request_rate_limit', 'x', 'Muitas tentativas. Espere um pouco e tente de novo.'],
    ['email_address_invalid', 'x', 'Este e-mail não é aceito. Confira se digitou certo.'],
    ['signup_disabled', 'x', 'Novos cadastros estão pausados no momento.'],
    ['user_not_found', 'x', 'Conta não encontrada.'],
    ['', 'Failed to fetch', 'Sem conexão com o servidor. Confira sua internet.'],
    ['', 'TypeError: NetworkError when attempting to fetch resource.', 'Sem conexão com o servidor. Confira sua internet.'],
    ['', 'TypeError: Load failed', 'Sem conexão com o servidor. Confira sua internet.'],
    ['', 'network down', 'Sem conexão com o servidor. Confira sua internet.'],
    ['', 'For security purposes, you can only request this after 42 seconds.', 'Aguarde alguns segundos antes de pedir outro código.'],
    ['unexpected_failure', 'Erro do servidor.', 'Erro do servidor.'],
    ['constructor', '', 'Algo deu errado.'],
    ['', '', 'Algo deu errado.'],
  ])('code "%s", message "%s"', (code, message, text) => {
    expect(authErrorMessages({ code, message }).message).toBe(text);
  });

  test('no error at all', () => {
    expect(authErrorMessages(null).message).toBe('Algo deu errado.');
    expect(authErrorMessages(undefined).message).toBe('Algo deu errado.');
  });

  test.each([
    ['a lost request', { code: '', message: 'TypeError: Failed to fetch' }, true],
    ['a time-out', { message: 'timeout of the request' }, true],
    ['no failure at all (an empty read)', null, true],
    ['a refusal with a code', { code: '42501', message: 'fetch' }, false],
    ['a refusal without a network word', { message: 'permission denied' }, false],
  ])('%s may be the connection: %s', (_case, failure, connection) => {
    expect(isConnectionFailure(failure)).toBe(connection);
  });
});

describe('the offline profile cache', () => {
  const NOW = Date.UTC(2026, 10, 1, 12);
  const HOUR = 3_600_000;
  const DAY = 24 * HOUR;
  const user: AccountUser = { id: 'u-1', name: 'Ana', email: 'a@b.co', createdAt: 1, termsVersion: '2026-10-21' };
  const store = (value: unknown) => localStorage.setItem(PROFILE_KEY, typeof value === 'string' ? value : JSON.stringify(value));

  test.each([
    ['saved now', { user, savedAt: NOW }, 'u-1', true],
    ['saved 7 days ago', { user, savedAt: NOW - 7 * DAY }, 'u-1', true],
    ['saved 8 days ago', { user, savedAt: NOW - 8 * DAY }, 'u-1', false],
    ['saved 2 hours in the future', { user, savedAt: NOW + 2 * HOUR }, 'u-1', true],
    ['saved a day in the future', { user, savedAt: NOW + DAY }, 'u-1', true],
    ['saved 25 hours in the future', { user, savedAt: NOW + 25 * HOUR }, 'u-1', false],
    ['for another user', { user, savedAt: NOW }, 'u-2', false],
    ['without a saving time', { user, savedAt: String(NOW) }, 'u-1', false],
    ['not JSON', '{user', 'u-1', false],
    ['JSON null', 'null', 'u-1', false],
  ])('%s', (_case, value, id, usable) => {
    store(value);
    expect(readCachedProfile(id, NOW)).toEqual(usable ? user : null);
  });

  test('nothing stored', () => {
    expect(readCachedProfile('u-1', NOW)).toBeNull();
  });
});

describe('the session storage adapter', () => {
  const both = () => [localStorage.getItem('k'), sessionStorage.getItem('k')];

  test.each([
    ['no choice made yet', null, ['v', null]],
    ['remembered', '1', ['v', null]],
    ['not remembered', '0', [null, 'v']],
  ])('writing when %s', (_case, remember, where) => {
    if (remember !== null) localStorage.setItem(REMEMBER_KEY, remember);
    localStorage.setItem('k', 'old');
    sessionStorage.setItem('k', 'old');
    authTokenStorage.setItem('k', 'v');
    expect(both()).toEqual(where);
  });

  test('reads local storage first, then the session; removes from both', () => {
    sessionStorage.setItem('k', 'session');
    expect(authTokenStorage.getItem('k')).toBe('session');
    localStorage.setItem('k', 'local');
    expect(authTokenStorage.getItem('k')).toBe('local');
    authTokenStorage.removeItem('k');
    expect(both()).toEqual([null, null]);
    expect(authTokenStorage.getItem('k')).toBeNull();
  });
});

describe('the account record', () => {
  const session = (email: string | null, metadata: Record<string, unknown> = {}) => ({
    user: { id: 'u-1', email, user_metadata: metadata },
  });

  test.each([
    ['the row\'s name', { id: 'u-1', name: 'Ana Souza', email: 'row@x.co' }, session('ana@x.co', { name: 'Meta' }), 'Ana Souza', 'ana@x.co'],
    ['the metadata\'s name when the row has none', { id: 'u-1', name: '', email: null }, session('ana@x.co', { name: 'Meta' }), 'Meta', 'ana@x.co'],
    ['the e-mail\'s first part, else', { id: 'u-1' }, session(null), 'row', 'row@x.co'],
  ])('%s', (_case, row, s, name, email) => {
    const r = { created_at: '2026-10-22T12:00:00Z', ...row } as Parameters<typeof toAccountUser>[0];
    if (!('email' in row)) r.email = 'row@x.co';
    expect(toAccountUser(r, s)).toMatchObject({ id: 'u-1', name, email, createdAt: Date.parse('2026-10-22T12:00:00Z') });
  });

  test('the terms version comes from the metadata, else null', () => {
    expect(toAccountUser({ id: 'u-1' }, session('a@x.co', { terms_version: '2025-01-01' })).termsVersion).toBe('2025-01-01');
    expect(toAccountUser({ id: 'u-1' }, session('a@x.co')).termsVersion).toBeNull();
  });
});

// The same table the local account service's test signs up with: the screen and the service
// hold one rule.
const passwordCases = JSON.parse(
  readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../../../tests/fixtures/account/password-rule.json'), 'utf8'),
) as { case: string; password: string; taken: boolean }[];

describe("the service's password rule", () => {
  test.each(passwordCases.map((c) => [c.case, c.password, c.taken] as const))('%s', (_case, password, taken) => {
    expect(meetsPasswordRule(password)).toBe(taken);
  });
});
