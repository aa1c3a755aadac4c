// Where the account layer plugs into the shell: the account providers above the gate, what the
// gate shows (the splash while the session is restored, the sign-in and terms screens, or the
// app), the signed-in user, the report and tour providers around the shell, the sidebar's report
// entry and the update bar.
import { lazy, Suspense, type ReactNode } from 'react';
import { AuthProvider, useAuth } from '../providers/AuthProvider';
import { LegalDocProvider } from '../providers/LegalDocProvider';
import { ReportProvider } from '../providers/ReportProvider';
import { TourProvider } from '../providers/TourProvider';
import { UpdateProvider } from '../providers/UpdateProvider';
import { ReportButton } from './ReportButton';
import { Splash } from './Splash';
import { UpdateBar as FloatingUpdateBar } from './UpdateBar';
import '../styles/account.css';

/** What the window shows, as the account state decides it. */
export type AccountGate =
  /** The stored session is still being restored: the splash. */
  | { kind: 'restoring' }
  /** Sign-in or terms: a screen drawn by the account layer. */
  | { kind: 'screen'; screen: ReactNode }
  /** Signed in with the current terms accepted: the app. */
  | { kind: 'open' };

export interface SignedInUser {
  id: string;
  name: string;
  email: string;
}

const screens = () => import('./account/screens');
const LoginScreen = lazy(() => screens().then((m) => ({ default: m.LoginScreen })));
const TermsGate = lazy(() => screens().then((m) => ({ default: m.TermsGate })));

const restoring: AccountGate = { kind: 'restoring' };
const open: AccountGate = { kind: 'open' };

/** Updates, legal documents and the account, above the gate: they work before anyone signs in. */
export function AccountProviders({ children }: { children: ReactNode }) {
  return (
    <UpdateProvider>
      <LegalDocProvider>
        <AuthProvider>{children}</AuthProvider>
      </LegalDocProvider>
    </UpdateProvider>
  );
}

export function useAccountGate(): AccountGate {
  const { ready, user, needsTerms } = useAuth();
  if (!ready) return restoring;
  if (!user || needsTerms) {
    return {
      kind: 'screen',
      screen: <Suspense fallback={<Splash />}>{user ? <TermsGate /> : <LoginScreen />}</Suspense>,
    };
  }
  return open;
}

/** The signed-in user, or null. */
export function useSignedInUser(): SignedInUser | null {
  return useAuth().user;
}

/** The problem reports and the guided tour, around the signed-in shell. */
export function AccountShellProviders({ children }: { children: ReactNode }) {
  return (
    <ReportProvider>
      <TourProvider>{children}</TourProvider>
    </ReportProvider>
  );
}

/** The sidebar's "Relatar problema" entry. */
export function ReportEntry() {
  return <ReportButton />;
}

/** The floating update bar of the signed-in window. */
export function UpdateBar() {
  return <FloatingUpdateBar />;
}
