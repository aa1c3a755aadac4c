import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorMessage } from '../lib/api';
import type { Settings } from '../lib/types';
import { useFeedback } from './FeedbackProvider';
import { useQuery } from './useQuery';

export interface SettingsChange {
  id: number;
  changes: Partial<Settings>;
}

export interface SettingsChanges {
  /** The record as the native side last answered it; null until read (or when the read failed). */
  stored: Settings | null;
  /** The stored record with the changes still on their way laid over it. */
  shown: Settings | null;
  /** The failed read's sentence. */
  error: string | null;
  /** The changes sent and not answered yet, oldest first. */
  pending: readonly SettingsChange[];
  change: (changes: Partial<Settings>) => void;
}

/**
 * The native settings and changes to them. Changes go to the native side one after the other,
 * each laid over the record the one before was answered with, so two quick changes both land
 * (two updates sent at once would each carry the other's old value). A refused change is an error
 * toast, and the stored record stays as it was.
 */
export function useSettingsChanges(): SettingsChanges {
  const { data: stored, setData, error } = useQuery(api.getSettings);
  const { toast } = useFeedback();
  const [pending, setPending] = useState<readonly SettingsChange[]>([]);
  const latest = useRef<Settings | null>(null);
  const queue = useRef<Promise<void>>(Promise.resolve());
  const nextId = useRef(1);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => {
    if (stored && latest.current === null) latest.current = stored;
  }, [stored]);

  const change = useCallback(
    (changes: Partial<Settings>) => {
      if (!latest.current) return;
      const id = nextId.current++;
      setPending((p) => [...p, { id, changes }]);
      queue.current = queue.current.then(async () => {
        try {
          const saved = await api.updateSettings({ ...latest.current!, ...changes });
          latest.current = saved;
          if (live.current) setData(saved);
        } catch (e) {
          if (live.current) toast.error(errorMessage(e));
        } finally {
          if (live.current) setPending((p) => p.filter((c) => c.id !== id));
        }
      });
    },
    [setData, toast],
  );

  const shown = stored && pending.reduce<Settings>((s, c) => ({ ...s, ...c.changes }), stored);
  return { stored, shown, error, pending, change };
}
