import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { accountBackend, type AccountBackend } from '../lib/account/backend';
import { currentTermsVersion } from '../lib/account/config';
import type { AccountUser } from '../lib/account/user';
import type { ProblemReport } from '../lib/report';

export interface Auth {
  user: AccountUser | null;
  /** False until the stored session has been restored (or found missing). */
  ready: boolean;
  mode: 'cloud';
  /** Signed in, but the terms in force are not the ones the user accepted. */
  needsTerms: boolean;
  signIn(email: string, password: string, remember: boolean): Promise<void>;
  /** "done": signed in; "confirm": the e-mail needs its code first. */
  signUp(name: string, email: string, password: string): Promise<'done' | 'confirm'>;
  confirmEmail(email: string, code: string): Promise<void>;
  resendCode(email: string): Promise<void>;
  sendPasswordReset(email: string): Promise<void>;
  resetPassword(email: string, code: string, password: string): Promise<void>;
  signOut(): Promise<void>;
  updateName(name: string): Promise<void>;
  changePassword(current: string, next: string): Promise<void>;
  sendReport(report: ProblemReport): Promise<void>;
  acceptTerms(): Promise<void>;
  deleteAccount(password: string): Promise<void>;
  reload(): Promise<void>;
}

const AuthContext = createContext<Auth | null>(null);

/** The account state: restored from the stored session when the page starts. */
export function AuthProvider({ backend: given, children }: { backend?: AccountBackend; children: ReactNode }) {
  const backend = useMemo(() => given ?? accountBackend(), [given]);
  const [user, setUser] = useState<AccountUser | null>(null);
  const [ready, setReady] = useState(false);
  const restoring = useRef<AccountBackend | null>(null);

  useEffect(() => {
    // Once per backend, even when strict mode runs the effect twice.
    if (restoring.current === backend) return;
    restoring.current = backend;
    backend.restore().then(
      (restored) => setUser(restored),
      () => setUser(null),
    ).finally(() => setReady(true));
  }, [backend]);

  const value = useMemo<Auth>(() => {
    const signedIn = async (next: Promise<AccountUser>) => setUser(await next);
    return {
      user,
      ready,
      mode: backend.mode,
      needsTerms: user !== null && user.termsVersion !== currentTermsVersion,
      signIn: (email, password, remember) => signedIn(backend.signIn(email.trim(), password, remember)),
      signUp: async (name, email, password) => {
        const created = await backend.signUp(name.trim(), email.trim(), password);
        if (!created) return 'confirm';
        setUser(created);
        return 'done';
      },
      confirmEmail: (email, code) => signedIn(backend.confirmEmail(email.trim(), code.trim())),
      resendCode: (email) => backend.resendCode(email.trim()),
      sendPasswordReset: (email) => backend.sendPasswordReset(email.trim()),
      resetPassword: (email, code, password) => signedIn(backend.resetPassword(email.trim(), code.trim(), password)),
      signOut: async () => {
        try {
          await backend.signOut();
        } catch {
          // Signed out here whatever the service answered.
        }
        setUser(null);
      },
      updateName: (name) => signedIn(backend.updateName(name)),
      changePassword: (current, next) => backend.changePassword(current, next),
      sendReport: (report) => backend.sendReport(report),
      acceptTerms: () => signedIn(backend.acceptTerms()),
      deleteAccount: async (password) => {
        await backend.deleteAccount(password);
        setUser(null);
      },
      reload: async () => setUser(await backend.reload()),
    };
  }, [backend, user, ready]);

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): Auth {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth fora do AuthProvider');
  return value;
}
