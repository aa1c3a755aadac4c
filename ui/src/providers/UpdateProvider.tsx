import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { api, invoke } from '../lib/api';
import { Channel, isDesktop, type UpdateCheck } from '../lib/bridge';
import { checkForUpdate, restartApp } from '../lib/shell';

export interface UpdateInfo {
  version: string;
  /** The release notes; "" when the manifest has none. */
  notes: string;
}

export interface Updates {
  available: UpdateInfo | null;
  checking: boolean;
  /** Null while no installation runs, else the fraction downloaded (0 to 1). */
  progress: number | null;
  /** When the last check ended, in milliseconds since 1970. */
  lastCheck: number | null;
  dismissed: boolean;
  /** Asks the shell's updater; answers whether an update was found. Rejects when the check fails. */
  checkNow(): Promise<boolean>;
  /** Installs the update found last and restarts the application. Rejects with the reason. */
  install(): Promise<void>;
  dismiss(): void;
}

export const FIRST_CHECK_MS = 20_000;
export const CHECK_EVERY_MS = 6 * 60 * 60 * 1000;
export const CHECK_TIMEOUT_MS = 20_000;

const UpdateContext = createContext<Updates | null>(null);

/** Looks for new releases by itself (20 s after the page starts, then every 6 hours) and installs one. */
export function UpdateProvider({ children }: { children: ReactNode }) {
  const [available, setAvailable] = useState<UpdateInfo | null>(null);
  const [checking, setChecking] = useState(false);
  const [progress, setProgress] = useState<number | null>(null);
  const [lastCheck, setLastCheck] = useState<number | null>(null);
  const [dismissed, setDismissed] = useState(false);
  /** The release the last successful check found: what an installation installs. */
  const handle = useRef<UpdateCheck | null>(null);

  const checkNow = useCallback(async () => {
    if (!isDesktop()) return false;
    setChecking(true);
    try {
      const found = await checkForUpdate(CHECK_TIMEOUT_MS);
      handle.current = found;
      setAvailable(found ? { version: found.version, notes: found.notes } : null);
      setLastCheck(Date.now());
      return found !== null;
    } finally {
      setChecking(false);
    }
  }, []);

  const install = useCallback(async () => {
    if (!handle.current) return;
    const session = await api.getSession().catch(() => null);
    if (session) throw new Error(`Feche o ${session.game} antes de atualizar: a Sessão de Jogo está ativa.`);
    setProgress(0);
    try {
      const channel = new Channel<number>((m) => setProgress(typeof m === 'number' && m >= 0 ? m : 0));
      const installing = await invoke('install_update', { progress: channel });
      if (!installing) {
        handle.current = null;
        setProgress(null);
        setAvailable(null);
        return;
      }
      await restartApp();
    } catch (e) {
      setProgress(null);
      throw e;
    }
  }, []);

  const dismiss = useCallback(() => setDismissed(true), []);

  useEffect(() => {
    if (!isDesktop()) return;
    // Automatic checks say nothing when they fail.
    const quietly = () => void checkNow().catch(() => {});
    const first = setTimeout(quietly, FIRST_CHECK_MS);
    const every = setInterval(quietly, CHECK_EVERY_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [checkNow]);

  const value = useMemo<Updates>(
    () => ({ available, checking, progress, lastCheck, dismissed, checkNow, install, dismiss }),
    [available, checking, progress, lastCheck, dismissed, checkNow, install, dismiss],
  );
  return <UpdateContext.Provider value={value}>{children}</UpdateContext.Provider>;
}

export function useUpdates(): Updates {
  const value = useContext(UpdateContext);
  if (!value) throw new Error('useUpdates fora do UpdateProvider');
  return value;
}
