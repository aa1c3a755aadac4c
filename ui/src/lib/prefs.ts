// The interface's own preferences, kept in the web view's local storage.

export type Theme = 'dark' | 'light' | 'system';

export interface Prefs {
  theme: Theme;
  reduceMotion: boolean;
  sessionToasts: boolean;
  /** Keys written by other versions of the interface are kept as they are. */
  [key: string]: unknown;
}

export const PREFS_KEY = 'quorvel.prefs';

export const defaultPrefs: Readonly<Prefs> = Object.freeze({
  theme: 'dark',
  reduceMotion: false,
  sessionToasts: true,
});

const THEMES: readonly unknown[] = ['dark', 'light', 'system'];

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/**
 * The stored record merged over the defaults. Unreadable storage, text that does not parse and a
 * value that is not an object give the defaults; a known key holding a value of the wrong kind
 * takes its default, so a damaged record cannot leave the interface without a theme.
 */
export function readPrefs(): Prefs {
  let stored: unknown = null;
  try {
    const text = storage()?.getItem(PREFS_KEY);
    if (text != null) stored = JSON.parse(text) as unknown;
  } catch {
    stored = null;
  }
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return { ...defaultPrefs };
  const merged: Prefs = { ...defaultPrefs, ...(stored as Record<string, unknown>) };
  if (!THEMES.includes(merged.theme)) merged.theme = defaultPrefs.theme;
  if (typeof merged.reduceMotion !== 'boolean') merged.reduceMotion = defaultPrefs.reduceMotion;
  if (typeof merged.sessionToasts !== 'boolean') merged.sessionToasts = defaultPrefs.sessionToasts;
  return merged;
}

/** Stores the whole record; a storage failure is ignored (the change still applies in memory). */
export function writePrefs(prefs: Prefs) {
  try {
    storage()?.setItem(PREFS_KEY, JSON.stringify(prefs));
  } catch {
    // Full or unavailable storage: the preferences live on in memory for this page.
  }
}

export const LIGHT_QUERY = '(prefers-color-scheme: light)';

export function systemPrefersLight(): boolean {
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia(LIGHT_QUERY).matches;
  } catch {
    return false;
  }
}

export function applyTheme(prefs: Pick<Prefs, 'theme' | 'reduceMotion'>) {
  const resolved = prefs.theme === 'system' ? (systemPrefersLight() ? 'light' : 'dark') : prefs.theme;
  const root = document.documentElement;
  root.setAttribute('data-theme', resolved);
  root.style.colorScheme = resolved;
  if (prefs.reduceMotion) root.setAttribute('data-motion', 'reduce');
  else root.removeAttribute('data-motion');
}
