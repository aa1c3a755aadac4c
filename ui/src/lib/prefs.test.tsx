import { act, render, renderHook, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { PrefsProvider, usePrefs } from '../providers/PrefsProvider';
import { applyTheme, PREFS_KEY, readPrefs } from './prefs';

/** A Windows colour scheme that the test can switch, seen through matchMedia. */
function fakeColourScheme(light: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return light;
    },
    media: '(prefers-color-scheme: light)',
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal('matchMedia', () => query);
  return {
    set(next: boolean) {
      light = next;
      act(() => listeners.forEach((fn) => fn()));
    },
    listenerCount: () => listeners.size,
  };
}

const theme = () => document.documentElement.getAttribute('data-theme');

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('readPrefs', () => {
  test.each([
    ['nothing stored', null, { theme: 'dark', reduceMotion: false, sessionToasts: true }],
    ['only the theme stored', '{"theme":"light"}', { theme: 'light', reduceMotion: false, sessionToasts: true }],
    ['text that does not parse', '{theme: light', { theme: 'dark', reduceMotion: false, sessionToasts: true }],
    ['JSON null', 'null', { theme: 'dark', reduceMotion: false, sessionToasts: true }],
    ['a number', '42', { theme: 'dark', reduceMotion: false, sessionToasts: true }],
    ['an array', '["light"]', { theme: 'dark', reduceMotion: false, sessionToasts: true }],
    [
      'unknown keys are kept',
      '{"reduceMotion":true,"sidebar":"narrow"}',
      { theme: 'dark', reduceMotion: true, sessionToasts: true, sidebar: 'narrow' },
    ],
    [
      'known keys of the wrong kind take their defaults',
      '{"theme":"blue","reduceMotion":"yes","sessionToasts":0}',
      { theme: 'dark', reduceMotion: false, sessionToasts: true },
    ],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(PREFS_KEY, stored);
    expect(readPrefs()).toEqual(expected);
  });

  test('storage that throws on read gives the defaults', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(readPrefs()).toEqual({ theme: 'dark', reduceMotion: false, sessionToasts: true });
  });
});

describe('applyTheme', () => {
  test.each([
    ['dark', false, false, 'dark'],
    ['light', false, false, 'light'],
    ['system', true, false, 'light'],
    ['system', false, true, 'dark'],
  ] as const)('theme %s (system light: %s, reduce motion: %s) gives %s', (t, systemLight, reduce, resolved) => {
    fakeColourScheme(systemLight);
    applyTheme({ theme: t, reduceMotion: reduce });
    expect(theme()).toBe(resolved);
    expect(document.documentElement.style.colorScheme).toBe(resolved);
    expect(document.documentElement.getAttribute('data-motion')).toBe(reduce ? 'reduce' : null);
  });
});

describe('PrefsProvider', () => {
  beforeEach(() => {
    fakeColourScheme(false);
  });

  function Panel() {
    const { prefs, setPrefs } = usePrefs();
    return (
      <div>
        <span data-testid="prefs">{JSON.stringify(prefs)}</span>
        <button onClick={() => setPrefs({ theme: 'light' })}>light</button>
        <button onClick={() => setPrefs({ theme: 'system' })}>system</button>
        <button onClick={() => setPrefs({ theme: 'dark' })}>dark</button>
        <button onClick={() => setPrefs({ reduceMotion: true })}>calm</button>
      </div>
    );
  }

  test('a change is merged, stored whole and applied; unknown stored keys survive', async () => {
    localStorage.setItem(PREFS_KEY, '{"sessionToasts":false,"sidebar":"narrow"}');
    render(
      <PrefsProvider>
        <Panel />
      </PrefsProvider>,
    );
    expect(theme()).toBe('dark');
    await userEvent.click(screen.getByText('light'));
    await userEvent.click(screen.getByText('calm'));
    expect(theme()).toBe('light');
    expect(document.documentElement.getAttribute('data-motion')).toBe('reduce');
    expect(JSON.parse(localStorage.getItem(PREFS_KEY) ?? '')).toEqual({
      theme: 'light',
      reduceMotion: true,
      sessionToasts: false,
      sidebar: 'narrow',
    });
  });

  test('a storage that refuses writes still changes the theme in memory', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    render(
      <PrefsProvider>
        <Panel />
      </PrefsProvider>,
    );
    await userEvent.click(screen.getByText('light'));
    expect(theme()).toBe('light');
    expect(screen.getByTestId('prefs').textContent).toContain('"theme":"light"');
  });

  test('"system" follows the Windows colour scheme until another theme is chosen', async () => {
    const scheme = fakeColourScheme(false);
    render(
      <PrefsProvider>
        <Panel />
      </PrefsProvider>,
    );
    await userEvent.click(screen.getByText('system'));
    expect(theme()).toBe('dark');
    scheme.set(true);
    expect(theme()).toBe('light');
    scheme.set(false);
    expect(theme()).toBe('dark');

    await userEvent.click(screen.getByText('dark'));
    expect(scheme.listenerCount()).toBe(0);
    scheme.set(true);
    expect(theme()).toBe('dark');
  });

  test('usePrefs outside its provider fails with its sentence', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => usePrefs())).toThrow('usePrefs fora do PrefsProvider');
  });
});
