import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { api, errorMessage } from '../lib/api';
import { afterPaint } from '../lib/firstPaint';
import { isPageId } from '../lib/nav';
import type { Finding, ScanReport } from '../lib/types';
import { useFeedback } from './FeedbackProvider';
import { useNav } from './NavProvider';
import { useTweaks } from './TweaksProvider';

export interface Scan {
  report: ScanReport | null;
  /** A check-up is running (the newest one asked for). */
  scanning: boolean;
  /** The finding whose fix runs. */
  fixing: string | null;
  rescan: () => Promise<void>;
  fix: (finding: Finding) => Promise<void>;
}

const ScanContext = createContext<Scan | null>(null);

/** The check-up report and its one-click fixes. Sits inside the navigation and tweak providers. */
export function ScanProvider({ children }: { children: ReactNode }) {
  const { toast } = useFeedback();
  const { navigate } = useNav();
  const { tweaks, toggle, refresh: reloadTweaks } = useTweaks();
  const [report, setReportState] = useState<ScanReport | null>(null);
  const [scanning, setScanning] = useState(true);
  const [fixing, setFixing] = useState<string | null>(null);
  const currentReport = useRef<ScanReport | null>(null);
  const currentTweaks = useRef(tweaks);
  useLayoutEffect(() => {
    currentTweaks.current = tweaks;
  }, [tweaks]);
  // Only the newest check-up asked for counts: an older one's answer (or failure) is dropped,
  // and the spinner follows the newest.
  const newest = useRef(0);

  const scan = useCallback(
    async (refresh: boolean) => {
      const mine = ++newest.current;
      setScanning(true);
      try {
        const fresh = await api.getScan(refresh);
        if (mine === newest.current) {
          currentReport.current = fresh;
          setReportState(fresh);
        }
      } catch (e) {
        if (mine === newest.current) toast.error(errorMessage(e));
      } finally {
        if (mine === newest.current) setScanning(false);
      }
    },
    [toast],
  );

  const rescan = useCallback(() => scan(true), [scan]);

  useEffect(() => {
    const cancel = afterPaint(() => void scan(false));
    return () => {
      cancel();
      newest.current++;
    };
  }, [scan]);

  const fix = useCallback(
    async (finding: Finding) => {
      const action = finding.fix;
      if (!action) return;
      if (action.kind === 'page') {
        if (isPageId(action.target)) navigate(action.target);
        return;
      }
      setFixing(finding.id);
      try {
        switch (action.kind) {
          case 'open':
            await api.openExternal(action.target);
            return;
          case 'admin':
            toast.success(await api.runFix(action.target));
            break;
          case 'tweak': {
            const tweak = currentTweaks.current?.find((t) => t.id === action.target);
            if (tweak) await toggle(tweak, true);
            break;
          }
          case 'refresh': {
            const display = currentReport.current?.displays.find((d) => d.device === action.target);
            if (!display) return;
            const previous = await api.setDisplayRefresh(action.target, display.maxHz);
            toast.success(`${display.name} agora em ${display.maxHz} Hz.`, {
              label: 'Desfazer',
              onClick: () => {
                api.setDisplayRefresh(action.target, previous).then(
                  () => void scan(true),
                  (e: unknown) => toast.error(errorMessage(e)),
                );
              },
            });
            break;
          }
        }
        await reloadTweaks();
        await scan(true);
      } catch (e) {
        toast.error(errorMessage(e));
      } finally {
        setFixing((current) => (current === finding.id ? null : current));
      }
    },
    [navigate, reloadTweaks, scan, toast, toggle],
  );

  const value = useMemo<Scan>(
    () => ({ report, scanning, fixing, rescan, fix }),
    [report, scanning, fixing, rescan, fix],
  );
  return <ScanContext.Provider value={value}>{children}</ScanContext.Provider>;
}

export function useScan(): Scan {
  const value = useContext(ScanContext);
  if (!value) throw new Error('useScan fora do ScanProvider');
  return value;
}
