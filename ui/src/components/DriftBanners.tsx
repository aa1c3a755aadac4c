// Games that rewrote values the program had applied, shown on the dashboard and the games page.
import { RefreshCcw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorMessage } from '../lib/api';
import { afterPaint, listenAfterPaint } from '../lib/firstPaint';
import type { GameDrift } from '../lib/types';
import { useFeedback } from '../providers/FeedbackProvider';
import { Button } from './controls';
import { Banner } from './display';

export function adjustCount(n: number): string {
  return `${n} ${n === 1 ? 'ajuste' : 'ajustes'}`;
}

/** The first two labels in lower case; more than two end in "e mais {n}". */
export function joinLabels(labels: readonly string[]): string {
  const [a, b] = labels.slice(0, 2).map((l) => l.toLowerCase());
  const rest = labels.length - 2;
  if (rest > 0) return `${a}, ${b} e mais ${rest}`;
  return [a, b].filter((l) => l !== undefined).join(' e ');
}

const SHOWN = 3;

/** Reads the drift list when shown and after every "game-drift" event; a new key reads it again. */
export function DriftBanners() {
  const { toast } = useFeedback();
  const [drifts, setDrifts] = useState<GameDrift[]>([]);
  const [busyKey, setBusyKey] = useState<string | null>(null);
  const alive = useRef(true);

  const load = useCallback(async () => {
    try {
      const list = await api.listGameDrift();
      if (alive.current) setDrifts(list);
    } catch (e) {
      if (alive.current) toast.error(errorMessage(e));
    }
  }, [toast]);

  useEffect(() => {
    alive.current = true;
    const cancel = afterPaint(() => void load());
    const off = listenAfterPaint(() => api.onGameDrift(() => void load()));
    return () => {
      alive.current = false;
      cancel();
      off();
    };
  }, [load]);

  const run = async (key: string, action: () => Promise<void>) => {
    setBusyKey(key);
    try {
      await action();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      if (alive.current) setBusyKey((current) => (current === key ? null : current));
      await load();
    }
  };

  const shown = drifts.filter((d) => !d.dismissed).slice(0, SHOWN);
  if (shown.length === 0) return null;
  return (
    <div className="drift-banners">
      {shown.map((d) => (
        <Banner key={d.gameId} tone="warn" icon={RefreshCcw}>
          <div className="drift-text">
            <b>
              {d.game} desfez {adjustCount(d.labels.length)} do Quorvel
            </b>{' '}
            ({joinLabels(d.labels)}). Isso costuma acontecer quando o jogo atualiza. Com o jogo fechado, reaplique com
            1 clique.
          </div>
          <div className="drift-actions">
            <Button
              size="sm"
              variant="primary"
              loading={busyKey === `reapply:${d.gameId}`}
              onClick={() =>
                void run(`reapply:${d.gameId}`, async () => {
                  await api.reapplyGameOptimization(d.gameId);
                  toast.success(`${d.game}: ajustes do Quorvel de volta.`);
                })
              }
            >
              Reaplicar
            </Button>
            <Button
              size="sm"
              variant="ghost"
              loading={busyKey === `dismiss:${d.gameId}`}
              onClick={() =>
                void run(`dismiss:${d.gameId}`, async () => {
                  await api.dismissGameDrift(d.gameId);
                  toast.info(`Ok, o Quorvel não vai mais avisar sobre esses valores no ${d.game}.`);
                })
              }
            >
              Manter assim
            </Button>
          </div>
        </Banner>
      ))}
    </div>
  );
}
