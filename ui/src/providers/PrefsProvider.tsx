import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { applyTheme, LIGHT_QUERY, readPrefs, writePrefs, type Prefs } from '../lib/prefs';

interface PrefsValue {
  prefs: Prefs;
  setPrefs: (partial: Partial<Prefs>) => void;
}

const PrefsContext = createContext<PrefsValue | null>(null);

export function PrefsProvider({ children }: { children: ReactNode }) {
  const [prefs, setState] = useState<Prefs>(readPrefs);
  const current = useRef(prefs);

  const setPrefs = useCallback((partial: Partial<Prefs>) => {
    const next: Prefs = { ...current.current, ...partial };
    current.current = next;
    writePrefs(next);
    setState(next);
  }, []);

  useEffect(() => {
    applyTheme(prefs);
    if (prefs.theme !== 'system' || typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(LIGHT_QUERY);
    const follow = () => applyTheme(current.current);
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, [prefs]);

  const value = useMemo(() => ({ prefs, setPrefs }), [prefs, setPrefs]);
  return <PrefsContext.Provider value={value}>{children}</PrefsContext.Provider>;
}

export function usePrefs(): PrefsValue {
  const value = useContext(PrefsContext);
  if (!value) throw new Error('usePrefs fora do PrefsProvider');
  return value;
}
