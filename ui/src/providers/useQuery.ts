import { useCallback, useEffect, useLayoutEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { errorMessage } from '../lib/api';
import { afterPaint } from '../lib/firstPaint';
import { useWindowVisible } from '../lib/visibility';

export interface Query<T> {
  data: T | null;
  setData: Dispatch<SetStateAction<T | null>>;
  /** The failed call's sentence, cleared by the next success. */
  error: string | null;
  /** True until the first answer, success or failure; never true again. */
  loading: boolean;
  refresh: () => Promise<void>;
}

/** One stretch of polling. When it ends (unmount, hidden, new interval) its answers are dropped. */
interface Period {
  live: boolean;
  running: boolean;
}

/**
 * A page's read: once when mounted and, with an interval, again at every interval while the
 * window is shown. A call never overlaps the previous one of the same stretch; showing the window
 * again starts a new stretch with a call at once, whatever became of a call from before.
 */
export function useQuery<T>(fetcher: () => Promise<T>, interval?: number): Query<T> {
  const [data, setData] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const latest = useRef(fetcher);
  const period = useRef<Period>({ live: false, running: false });

  useLayoutEffect(() => {
    latest.current = fetcher;
  });

  const refresh = useCallback(async () => {
    const p = period.current;
    if (!p.live || p.running) return;
    p.running = true;
    try {
      const value = await latest.current();
      if (p.live) {
        setData(value);
        setError(null);
      }
    } catch (e) {
      if (p.live) setError(errorMessage(e));
    } finally {
      p.running = false;
      if (p.live) setLoading(false);
    }
  }, []);

  const polls = interval !== undefined && interval > 0;
  const shown = useWindowVisible(polls);
  const active = !polls || shown;

  useEffect(() => {
    const p: Period = { live: true, running: false };
    period.current = p;
    if (!active) {
      return () => {
        p.live = false;
      };
    }
    // Not from the effect itself: the call waits for the first paint, and a mount that strict
    // mode undoes at once makes no call at all.
    const cancel = afterPaint(() => void refresh());
    const timer = polls ? setInterval(() => void refresh(), interval) : undefined;
    return () => {
      p.live = false;
      cancel();
      clearInterval(timer);
    };
  }, [active, polls, interval, refresh]);

  return { data, setData, error, loading, refresh };
}
