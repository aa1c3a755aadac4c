import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { pendingRecommended as pendingOf } from '../analysis/tweaks';
import { api, errorMessage } from '../lib/api';
import { afterPaint } from '../lib/firstPaint';
import type { TweakStatus } from '../lib/types';
import { useFeedback } from './FeedbackProvider';

export interface Tweaks {
  /** In the native side's order; null until the first list arrives. */
  tweaks: TweakStatus[] | null;
  /** Ids whose apply or revert is running. */
  busy: ReadonlySet<string>;
  /** Applying the recommended set or undoing everything: every tweak control waits for it. */
  bulkBusy: boolean;
  pendingRecommended: TweakStatus[];
  /** True when the tweak was applied or reverted; a refusal has shown its own toast. */
  toggle: (tweak: TweakStatus, on: boolean) => Promise<boolean>;
  applyRecommended: () => Promise<void>;
  revertAll: () => Promise<void>;
  refresh: () => Promise<void>;
}

const TweaksContext = createContext<Tweaks | null>(null);

const noBusy: ReadonlySet<string> = new Set();

export function TweaksProvider({ children }: { children: ReactNode }) {
  const { toast, confirm } = useFeedback();
  const [tweaks, setTweaksState] = useState<TweakStatus[] | null>(null);
  const [busy, setBusy] = useState<ReadonlySet<string>>(noBusy);
  const [bulkBusy, setBulkBusy] = useState(false);
  // The same facts for the operations, read at the moment they are asked for.
  const list = useRef<TweakStatus[] | null>(null);
  const running = useRef(new Set<string>());
  const bulk = useRef(false);
  const alive = useRef(true);
  const lastLoad = useRef(0);

  const setTweaks = useCallback((next: (current: TweakStatus[] | null) => TweakStatus[] | null) => {
    list.current = next(list.current);
    setTweaksState(list.current);
  }, []);

  const replace = useCallback(
    (status: TweakStatus) => setTweaks((current) => current?.map((t) => (t.id === status.id ? status : t)) ?? current),
    [setTweaks],
  );

  const mark = useCallback((id: string, on: boolean) => {
    if (on) running.current.add(id);
    else running.current.delete(id);
    setBusy(new Set(running.current));
  }, []);

  const setBulk = useCallback((on: boolean) => {
    bulk.current = on;
    setBulkBusy(on);
  }, []);

  const refresh = useCallback(async () => {
    const load = ++lastLoad.current;
    try {
      const fresh = await api.listTweaks();
      if (alive.current && load === lastLoad.current) setTweaks(() => fresh);
    } catch (e) {
      if (alive.current && load === lastLoad.current) toast.error(errorMessage(e));
    }
  }, [setTweaks, toast]);

  useEffect(() => {
    alive.current = true;
    const cancel = afterPaint(() => void refresh());
    return () => {
      alive.current = false;
      cancel();
    };
  }, [refresh]);

  const toggle = useCallback(
    async (tweak: TweakStatus, on: boolean) => {
      if (bulk.current || running.current.has(tweak.id)) return false;
      mark(tweak.id, true);
      try {
        const status = on ? await api.applyTweak(tweak.id) : await api.revertTweak(tweak.id);
        if (!alive.current) return true;
        replace(status);
        if (!on) toast.info(`${tweak.name}: desfeito.`);
        else if (tweak.requiresRestart) toast.success(`${tweak.name}: aplicado. Reinicie o PC para ativar.`);
        else toast.success(`${tweak.name}: aplicado.`);
        return true;
      } catch (e) {
        if (alive.current) toast.error(errorMessage(e));
        return false;
      } finally {
        mark(tweak.id, false);
      }
    },
    [mark, replace, toast],
  );

  const applyRecommended = useCallback(async () => {
    if (bulk.current) return;
    const pending = pendingOf(list.current);
    if (pending.length === 0) {
      toast.info('Todas as otimizações recomendadas já estão ativas.');
      return;
    }
    setBulk(true);
    let applied = 0;
    const failures: string[] = [];
    for (const tweak of pending) {
      mark(tweak.id, true);
      try {
        replace(await api.applyTweak(tweak.id));
        applied++;
      } catch (e) {
        failures.push(`${tweak.name}: ${errorMessage(e)}`);
      } finally {
        mark(tweak.id, false);
      }
      if (!alive.current) break;
    }
    setBulk(false);
    if (!alive.current) return;
    if (applied > 0) {
      toast.success(`${applied} ${applied === 1 ? 'otimização aplicada' : 'otimizações aplicadas'}.`);
    }
    for (const failure of failures) toast.error(failure);
  }, [mark, replace, setBulk, toast]);

  const revertAll = useCallback(async () => {
    if (bulk.current) return;
    const ours = (list.current ?? []).filter((t) => t.appliedByQuorvel);
    if (ours.length === 0) {
      toast.info('Não há nada aplicado pelo Quorvel para desfazer.');
      return;
    }
    const confirmed = await confirm({
      title: 'Desfazer todas as otimizações?',
      message: `As ${ours.length} mudanças feitas pelo Quorvel voltam a ser como eram antes. Configurações que já estavam assim no seu PC não são alteradas.`,
      confirmLabel: 'Desfazer tudo',
      danger: true,
    });
    if (!confirmed || bulk.current || !alive.current) return;
    setBulk(true);
    try {
      const result = await api.revertAllTweaks();
      if (!alive.current) return;
      setTweaks(() => result.tweaks);
      if (result.errors.length > 0) for (const error of result.errors) toast.error(error);
      else toast.success('Tudo foi desfeito. O PC voltou às configurações anteriores.');
    } catch (e) {
      if (alive.current) toast.error(errorMessage(e));
    } finally {
      setBulk(false);
    }
  }, [confirm, setBulk, setTweaks, toast]);

  const value = useMemo<Tweaks>(
    () => ({
      tweaks,
      busy,
      bulkBusy,
      pendingRecommended: pendingOf(tweaks),
      toggle,
      applyRecommended,
      revertAll,
      refresh,
    }),
    [tweaks, busy, bulkBusy, toggle, applyRecommended, revertAll, refresh],
  );
  return <TweaksContext.Provider value={value}>{children}</TweaksContext.Provider>;
}

export function useTweaks(): Tweaks {
  const value = useContext(TweaksContext);
  if (!value) throw new Error('useTweaks fora do TweaksProvider');
  return value;
}
