// Where the account layer keeps things in the web view: the service session (through the
// storage adapter given to the client library), the "remember me" choice and the offline
// profile cache.
import type { AccountUser } from './user';

export const REMEMBER_KEY = 'quorvel.remember';
export const PROFILE_KEY = 'quorvel.profile';

const DAY_MS = 86_400_000;
/** A cached profile older than this no longer lets anyone in. */
export const PROFILE_CACHE_MAX_AGE_MS = 7 * DAY_MS;
/** Saved further in the future than this: the clock was wrong, the cache is not trusted. */
export const PROFILE_CACHE_MAX_AHEAD_MS = DAY_MS;

function local(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function session(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

function get(store: Storage | null, key: string): string | null {
  try {
    return store?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function set(store: Storage | null, key: string, value: string) {
  try {
    store?.setItem(key, value);
  } catch {
    // Full or unavailable storage: the session lives on in the other store or not at all.
  }
}

function remove(store: Storage | null, key: string) {
  try {
    store?.removeItem(key);
  } catch {
    // Nothing to remove from a storage that cannot be read.
  }
}

export function setRemember(remember: boolean) {
  set(local(), REMEMBER_KEY, remember ? '1' : '0');
}

/**
 * The storage the client library keeps its session in: local storage (kept across restarts)
 * unless the user chose not to be remembered, then the web view's session storage only.
 */
export const authTokenStorage = {
  getItem(key: string): string | null {
    return get(local(), key) ?? get(session(), key);
  },
  setItem(key: string, value: string) {
    if (get(local(), REMEMBER_KEY) !== '0') {
      set(local(), key, value);
      remove(session(), key);
    } else {
      set(session(), key, value);
      remove(local(), key);
    }
  },
  removeItem(key: string) {
    remove(local(), key);
    remove(session(), key);
  },
};

/** The cached profile of this user, when it is recent enough to let the user in offline. */
export function readCachedProfile(userId: string, now: number = Date.now()): AccountUser | null {
  try {
    const raw = get(local(), PROFILE_KEY);
    if (raw === null) return null;
    const cached = JSON.parse(raw) as { user?: AccountUser; savedAt?: unknown } | null;
    const user = cached?.user;
    if (!user || user.id !== userId || typeof cached.savedAt !== 'number') return null;
    const age = now - cached.savedAt;
    if (!(age >= -PROFILE_CACHE_MAX_AHEAD_MS && age <= PROFILE_CACHE_MAX_AGE_MS)) return null;
    return user;
  } catch {
    return null;
  }
}

export function writeCachedProfile(user: AccountUser, now: number = Date.now()) {
  set(local(), PROFILE_KEY, JSON.stringify({ user, savedAt: now }));
}

export function clearCachedProfile() {
  remove(local(), PROFILE_KEY);
}
