import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { hashFor, parseHash, type NavState, type PageId } from '../lib/nav';

export interface Nav extends NavState {
  navigate: (page: PageId, section?: string | null) => void;
}

const outside: Nav = { page: 'dashboard', section: null, navigate: () => {} };

const NavContext = createContext<Nav>(outside);

/**
 * The current page and section. Read once from the fragment when the shell starts; afterwards the
 * fragment only follows the state, and never as a new history entry.
 */
export function NavProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<NavState>(() => parseHash());

  const navigate = useCallback((page: PageId, section?: string | null) => {
    const next: NavState = { page, section: section || null };
    window.history.replaceState(window.history.state, '', hashFor(next.page, next.section));
    setState(next);
  }, []);

  const value = useMemo<Nav>(() => ({ ...state, navigate }), [state, navigate]);
  return <NavContext.Provider value={value}>{children}</NavContext.Provider>;
}

/** The navigation; outside its provider, the dashboard and a navigate that does nothing. */
export function useNav(): Nav {
  return useContext(NavContext);
}
