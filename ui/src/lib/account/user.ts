// The signed-in account as the interface knows it, built from the user's `profiles` row and the
// service session.

export interface AccountUser {
  id: string;
  name: string;
  email: string;
  /** Milliseconds since 1970. */
  createdAt: number;
  /** The terms version the user accepted last, or null when never. */
  termsVersion: string | null;
}

/** The columns of a `profiles` row the interface reads. */
export interface ProfileRow {
  id: string;
  name?: string | null;
  email?: string | null;
  created_at?: string | null;
  [column: string]: unknown;
}

/** What the interface reads of a service session. */
export interface SessionLike {
  user: {
    id: string;
    email?: string | null;
    user_metadata?: Record<string, unknown> | null;
  };
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

export function toAccountUser(row: ProfileRow, session: SessionLike): AccountUser {
  const metadata = session.user.user_metadata ?? {};
  const email = text(session.user.email) || text(row.email);
  const at = email.indexOf('@');
  const name = text(row.name) || text(metadata.name) || (at >= 0 ? email.slice(0, at) : email);
  const terms = metadata.terms_version;
  return {
    id: session.user.id,
    name,
    email,
    createdAt: Date.parse(text(row.created_at)),
    termsVersion: typeof terms === 'string' ? terms : null,
  };
}
