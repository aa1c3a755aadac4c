import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { clearRecentErrors, installErrorListeners, logError, recentErrors } from './errors';

beforeEach(() => {
  clearRecentErrors();
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 0, 2, 14, 3, 9));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('logError', () => {
  test('prefixes the local time and keeps the first 500 characters', () => {
    logError('x'.repeat(800));
    expect(recentErrors()).toBe(`[14:03:09] ${'x'.repeat(500)}`);
  });

  test('the 41st line drops the oldest', () => {
    for (let i = 1; i <= 41; i++) logError(`falha ${i}`);
    const lines = recentErrors().split('\n');
    expect(lines).toHaveLength(40);
    expect(lines[0]).toBe('[14:03:09] falha 2');
    expect(lines[39]).toBe('[14:03:09] falha 41');
  });

  test('does not cut a character in half', () => {
    logError(`${'a'.repeat(499)}🎮🎮`);
    expect(recentErrors()).toBe(`[14:03:09] ${'a'.repeat(499)}🎮`);
  });
});

describe('installErrorListeners', () => {
  installErrorListeners();

  test.each([
    ['a script with a path', { message: 'boom', filename: 'quorvel://app/assets/index-abc.js', lineno: 12 }, 'erro: boom (index-abc.js:12)'],
    ['no script name', { message: 'boom', filename: '', lineno: 0 }, 'erro: boom (?:0)'],
  ])('an uncaught error from %s', (_name, init, line) => {
    window.dispatchEvent(new ErrorEvent('error', init));
    expect(recentErrors()).toBe(`[14:03:09] ${line}`);
  });

  test.each([
    ['an error object', new Error('sem rede'), 'promessa: sem rede'],
    ['a command text', 'Jogo não encontrado.', 'promessa: Jogo não encontrado.'],
    ['anything else', 42, 'promessa: 42'],
  ])('an unhandled rejection with %s', (_name, reason, line) => {
    window.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason }));
    expect(recentErrors()).toBe(`[14:03:09] ${line}`);
  });

  test('installing twice records each error once', () => {
    installErrorListeners();
    window.dispatchEvent(new ErrorEvent('error', { message: 'uma vez', filename: 'a.js', lineno: 1 }));
    expect(recentErrors().split('\n')).toHaveLength(1);
  });
});
