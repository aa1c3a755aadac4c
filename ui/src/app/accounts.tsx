// Where the account layer plugs into the shell. Until sign-in exists, the window opens straight
// into the signed-in shell: the gate is always open, nobody is signed in (so no user card), and
// the report entry, the update bar and the report and tour providers are not there yet. The
// accounts work replaces each of these with the real thing, here and nowhere else.
import type { ReactNode } from 'react';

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

const open: AccountGate = { kind: 'open' };

/** Filled by the account layer: restoring, sign-in or terms screen, or open. */
export function useAccountGate(): AccountGate {
  return open;
}

/** Filled by the account layer: the signed-in user, or null. */
export function useSignedInUser(): SignedInUser | null {
  return null;
}

/** Filled by the problem reports and the tour: their providers around the shell. */
export function AccountShellProviders({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

/** Filled by the problem reports: the sidebar's "Relatar problema" entry. */
export function ReportEntry() {
  return null;
}

/** Filled by the updates: the floating update bar of the signed-in window. */
export function UpdateBar() {
  return null;
}
