// The account layer's operations on the hosted account service, through its official client
// library: sign-in with e-mail codes, the user's `profiles` row, problem reports and the
// account-actions function. The library is fetched the first time a session has to be read, so
// a window that opens on the sign-in screen does not wait for it.
import type { Session, SupabaseClient } from '@supabase/supabase-js';
import { cutReport, type ProblemReport } from '../report';
import { accountActionsFunction, accountServiceKey, accountServiceUrl, currentTermsVersion } from './config';
import {
  AccountError,
  authErrorMessages,
  EmailNotConfirmedError,
  errorCode,
  INVALID_CODE,
  isConnectionFailure,
  NO_CONNECTION,
  SESSION_EXPIRED,
  WEAK_PASSWORD,
} from './errors';
import { meetsPasswordRule } from './password';
import { authTokenStorage, clearCachedProfile, readCachedProfile, setRemember, writeCachedProfile } from './storage';
import { toAccountUser, type AccountUser, type ProfileRow } from './user';

export interface AccountBackend {
  readonly mode: 'cloud';
  /** The stored session's user, or null when nobody is signed in on this device. */
  restore(): Promise<AccountUser | null>;
  reload(): Promise<AccountUser | null>;
  signIn(email: string, password: string, remember: boolean): Promise<AccountUser>;
  /** The new user, or null when the e-mail must be confirmed with a code first. */
  signUp(name: string, email: string, password: string): Promise<AccountUser | null>;
  confirmEmail(email: string, code: string): Promise<AccountUser>;
  resendCode(email: string): Promise<void>;
  sendPasswordReset(email: string): Promise<void>;
  resetPassword(email: string, code: string, password: string): Promise<AccountUser>;
  signOut(): Promise<void>;
  updateName(name: string): Promise<AccountUser>;
  changePassword(current: string, next: string): Promise<void>;
  acceptTerms(): Promise<AccountUser>;
  deleteAccount(password: string): Promise<void>;
  sendReport(report: ProblemReport): Promise<void>;
}

/** Where the client library keeps the session, in both storages (see authTokenStorage). */
export const SESSION_STORAGE_KEY = 'quorvel.session';

export interface CloudAccountOptions {
  url: string;
  key: string;
  functionName: string;
  /** The requests' transport (tests); the page's own fetch otherwise. */
  fetch?: typeof fetch;
}

/** Every failure of an operation reaches the caller as the user's sentence. */
async function sentence<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    throw e instanceof AccountError ? e : authErrorMessages(e);
  }
}

/** The address of a request, whatever form the client library gave it in. */
function requestUrl(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  return input instanceof URL ? input.href : input.url;
}

const isTokenRefresh = (input: RequestInfo | URL) => /\/auth\/v1\/token\?(.*&)?grant_type=refresh_token\b/.test(requestUrl(input));

/** The stored session's user id, read without the client library; null when there is none. */
function storedSessionUserId(raw: string): string | null {
  try {
    const id = (JSON.parse(raw) as { user?: { id?: unknown } } | null)?.user?.id;
    return typeof id === 'string' && id !== '' ? id : null;
  } catch {
    return null;
  }
}

export function createCloudAccountBackend(options: CloudAccountOptions): AccountBackend {
  let client: Promise<SupabaseClient> | null = null;

  // The client library renews an expired access token before it answers with the session, and
  // when no connection is there it tries again for about 25 s. Whoever waits on a token renewal
  // hears at once that its first try found no connection.
  const renewalUnreachable = new Set<() => void>();
  const transport = options.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init));
  const watchedFetch: typeof fetch = async (input, init) => {
    try {
      return await transport(input, init);
    } catch (e) {
      if (isTokenRefresh(input) && isConnectionFailure(e)) for (const tell of renewalUnreachable) tell();
      throw e;
    }
  };

  const connect = (): Promise<SupabaseClient> => {
    client ??= import('./accountClient').then(({ createClient }) =>
      createClient(options.url, options.key, {
        auth: {
          storage: authTokenStorage,
          storageKey: SESSION_STORAGE_KEY,
          persistSession: true,
          autoRefreshToken: true,
          detectSessionInUrl: false,
        },
        global: { fetch: watchedFetch },
      }),
    );
    client.catch(() => {
      client = null;
    });
    return client;
  };

  const hasStoredSession = () => authTokenStorage.getItem(SESSION_STORAGE_KEY) !== null;

  /** Forgets the session on this device, whatever the service said to the sign-out. */
  const forgetSession = () => authTokenStorage.removeItem(SESSION_STORAGE_KEY);

  async function currentSession(c: SupabaseClient): Promise<Session | null> {
    const { data, error } = await c.auth.getSession();
    if (error) throw authErrorMessages(error);
    return data.session;
  }

  async function requireSession(c: SupabaseClient): Promise<Session> {
    const session = await currentSession(c);
    if (!session) throw new AccountError(SESSION_EXPIRED);
    return session;
  }

  async function loadProfile(c: SupabaseClient, session: Session): Promise<AccountUser> {
    let row: ProfileRow | null = null;
    let failure: unknown = null;
    try {
      // No retries: without a connection the cached profile answers at once.
      const read = await c.from('profiles').select('*').eq('id', session.user.id).maybeSingle().retry(false);
      row = read.data as ProfileRow | null;
      failure = read.error;
    } catch (e) {
      failure = e;
    }
    if (failure || !row) {
      if (isConnectionFailure(failure)) {
        const cached = readCachedProfile(session.user.id);
        if (cached) return cached;
      }
      throw authErrorMessages(failure);
    }
    const user = toAccountUser(row, session);
    writeCachedProfile(user);
    return user;
  }

  async function restore(): Promise<AccountUser | null> {
    const raw = authTokenStorage.getItem(SESSION_STORAGE_KEY);
    if (raw === null) return null;
    const userId = storedSessionUserId(raw);
    let unreachable!: () => void;
    const offline = new Promise<'offline'>((resolve) => {
      unreachable = () => resolve('offline');
    });
    renewalUnreachable.add(unreachable);
    try {
      const c = await connect();
      const reading = c.auth.getSession();
      reading.catch(() => {});
      const first = await Promise.race([reading, offline]);
      // Without a connection the cached profile of the stored session's user lets the user in,
      // and without one the sign-in screen comes: neither waits for the library's retries. The
      // session stays stored and is renewed once the service is in reach again.
      if (first === 'offline' || (first.error && isConnectionFailure(first.error))) {
        const cached = userId === null ? null : readCachedProfile(userId);
        if (cached) return cached;
        throw new AccountError(NO_CONNECTION);
      }
      if (first.error) throw authErrorMessages(first.error);
      return first.data.session ? loadProfile(c, first.data.session) : null;
    } finally {
      renewalUnreachable.delete(unreachable);
    }
  }

  async function callAccountActions(c: SupabaseClient, body: Record<string, unknown>) {
    const { error } = await c.functions.invoke(options.functionName, { body });
    if (!error) return;
    const answer = (error as { context?: unknown }).context;
    if (answer instanceof Response) {
      let text: unknown = null;
      try {
        text = ((await answer.json()) as { error?: unknown } | null)?.error;
      } catch {
        text = null;
      }
      throw new AccountError(typeof text === 'string' && text !== '' ? text : 'O servidor recusou o pedido.');
    }
    throw new AccountError(NO_CONNECTION);
  }

  /** Ends the session on this device, and on the service when it can be reached. */
  async function endSessionHere(c: SupabaseClient) {
    try {
      const { error } = await c.auth.signOut({ scope: 'local' });
      if (error) forgetSession();
    } catch {
      forgetSession();
    }
  }

  async function verifyPassword(c: SupabaseClient, password: string) {
    const session = await requireSession(c);
    const { error } = await c.auth.signInWithPassword({ email: session.user.email ?? '', password });
    if (error) {
      throw errorCode(error) === 'invalid_credentials' ? new AccountError('Senha atual incorreta.') : authErrorMessages(error);
    }
  }

  async function setPassword(c: SupabaseClient, password: string) {
    const { error } = await c.auth.updateUser({ password });
    if (error) throw authErrorMessages(error);
  }

  async function verifyCode(c: SupabaseClient, email: string, code: string, type: 'email' | 'recovery') {
    const { data, error } = await c.auth.verifyOtp({ email, token: code, type });
    if (error || !data.session) throw authErrorMessages(error ?? { code: 'otp_expired', message: INVALID_CODE });
    return data.session;
  }

  return {
    mode: 'cloud',

    restore: () => sentence(restore),
    reload: () => sentence(restore),

    signIn: (email, password, remember) =>
      sentence(async () => {
        setRemember(remember);
        const c = await connect();
        const { data, error } = await c.auth.signInWithPassword({ email, password });
        if (errorCode(error) === 'email_not_confirmed') throw new EmailNotConfirmedError(email);
        if (error || !data.session) throw authErrorMessages(error);
        return loadProfile(c, data.session);
      }),

    signUp: (name, email, password) =>
      sentence(async () => {
        setRemember(true);
        const c = await connect();
        const { data, error } = await c.auth.signUp({
          email,
          password,
          options: {
            data: { name, terms_version: currentTermsVersion, terms_accepted_at: new Date().toISOString() },
          },
        });
        if (error) throw authErrorMessages(error);
        return data.session ? loadProfile(c, data.session) : null;
      }),

    confirmEmail: (email, code) =>
      sentence(async () => {
        const c = await connect();
        return loadProfile(c, await verifyCode(c, email, code, 'email'));
      }),

    resendCode: (email) =>
      sentence(async () => {
        const { error } = await (await connect()).auth.resend({ type: 'signup', email });
        if (error) throw authErrorMessages(error);
      }),

    sendPasswordReset: (email) =>
      sentence(async () => {
        const { error } = await (await connect()).auth.resetPasswordForEmail(email);
        if (error) throw authErrorMessages(error);
      }),

    resetPassword: (email, code, password) =>
      sentence(async () => {
        // Refused here, the code stays good for a better password.
        if (!meetsPasswordRule(password)) throw new AccountError(WEAK_PASSWORD);
        // Remembered from the start, so the session the code opens is kept as the final one.
        setRemember(true);
        const c = await connect();
        await verifyCode(c, email, code, 'recovery');
        try {
          await setPassword(c, password);
        } catch (e) {
          // The code signed the user in but the password stayed as it was: that session must not
          // outlive the attempt, or the next start would let the user in without either password.
          await endSessionHere(c);
          throw e;
        }
        return loadProfile(c, await requireSession(c));
      }),

    signOut: () =>
      sentence(async () => {
        clearCachedProfile();
        if (!hasStoredSession() && client === null) return;
        const { error } = await (await connect()).auth.signOut();
        // The service may be out of reach: signing out still ends the session on this device.
        if (error) forgetSession();
      }),

    updateName: (name) =>
      sentence(async () => {
        const c = await connect();
        const session = await requireSession(c);
        const { error } = await c.from('profiles').update({ name }).eq('id', session.user.id);
        if (error) throw authErrorMessages(error);
        return loadProfile(c, session);
      }),

    changePassword: (current, next) =>
      sentence(async () => {
        const c = await connect();
        await verifyPassword(c, current);
        await setPassword(c, next);
      }),

    acceptTerms: () =>
      sentence(async () => {
        const c = await connect();
        await requireSession(c);
        const { error } = await c.auth.updateUser({
          data: { terms_version: currentTermsVersion, terms_accepted_at: new Date().toISOString() },
        });
        if (error) throw authErrorMessages(error);
        return loadProfile(c, await requireSession(c));
      }),

    deleteAccount: (password) =>
      sentence(async () => {
        const c = await connect();
        await verifyPassword(c, password);
        await callAccountActions(c, { action: 'delete-account' });
        clearCachedProfile();
        await endSessionHere(c);
      }),

    sendReport: (report) =>
      sentence(async () => {
        const c = await connect();
        await requireSession(c);
        const { error } = await c.from('problem_reports').insert(cutReport(report));
        if (!error) return;
        // A rule of the service: its own message is written for the user.
        if (errorCode(error) === 'P0001' && error.message) throw new AccountError(error.message);
        throw authErrorMessages(error);
      }),
  };
}

let current: AccountBackend | null = null;

/** The account backend of this build, made once from the deployment's account service. */
export function accountBackend(): AccountBackend {
  current ??= createCloudAccountBackend({
    url: accountServiceUrl,
    key: accountServiceKey,
    functionName: accountActionsFunction,
  });
  return current;
}

/** Replaces the account backend (tests). */
export function setAccountBackend(backend: AccountBackend) {
  current = backend;
}
