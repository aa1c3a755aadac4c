import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { HISTORY_LENGTH } from '../analysis/metrics';
import { api } from '../lib/api';
import { afterPaint } from '../lib/firstPaint';
import type { MetricsSample, SystemInfo } from '../lib/types';
import { useWindowVisible } from '../lib/visibility';

export interface Metrics {
  info: SystemInfo | null;
  /** The newest sample, or null before the first. */
  latest: MetricsSample | null;
  /** Oldest first, at most two minutes of samples. */
  history: readonly MetricsSample[];
}

const none: Metrics = { info: null, latest: null, history: [] };

const MetricsContext = createContext<Metrics>(none);

const POLL_MS = 2_000;

/** System information once, and live metrics every 2 s while the window is shown. */
export function MetricsProvider({ children }: { children: ReactNode }) {
  const [info, setInfo] = useState<SystemInfo | null>(null);
  const [history, setHistory] = useState<readonly MetricsSample[]>([]);
  const visible = useWindowVisible();

  useEffect(() => {
    let live = true;
    const cancel = afterPaint(() => {
      api.getSystemInfo().then(
        (i) => live && setInfo(i),
        () => {},
      );
    });
    return () => {
      live = false;
      cancel();
    };
  }, []);

  useEffect(() => {
    if (!visible) return;
    // Each shown stretch has its own call in flight: one left over from before the window was
    // hidden neither holds up this stretch's first call nor lands after its newer samples.
    let live = true;
    let running = false;
    const tick = () => {
      if (running) return;
      running = true;
      api.getMetrics().then(
        (sample) => {
          running = false;
          if (live) setHistory((h) => [...h, sample].slice(-HISTORY_LENGTH));
        },
        () => {
          running = false;
        },
      );
    };
    const cancel = afterPaint(tick);
    const timer = setInterval(tick, POLL_MS);
    return () => {
      live = false;
      cancel();
      clearInterval(timer);
    };
  }, [visible]);

  const value = useMemo<Metrics>(
    () => ({ info, history, latest: history.length > 0 ? (history[history.length - 1] ?? null) : null }),
    [info, history],
  );
  return <MetricsContext.Provider value={value}>{children}</MetricsContext.Provider>;
}

export function useMetrics(): Metrics {
  return useContext(MetricsContext);
}
