// "Detetive de gargalo": what held a game back in its recent measured matches, and what helps.
import { Microscope } from 'lucide-react';
import { bottleneckTexts, classifyGame } from '../analysis/bottleneck';
import type { SessionSummary } from '../lib/types';
import { useNav } from '../providers/NavProvider';
import { Button } from './controls';
import { cx } from './cx';

interface Props {
  game: string;
  /** The stored session summaries, null until read (or when they could not be). */
  sessions: readonly SessionSummary[] | null;
  refreshHz: number | null | undefined;
}

/** Shows nothing until a match of this game was measured. */
export function BottleneckCard({ game, sessions, refreshHz }: Props) {
  const { navigate } = useNav();
  const verdict = sessions ? classifyGame(game, sessions, refreshHz) : null;
  if (!verdict) return null;
  const advice = bottleneckTexts(verdict);
  const measured = verdict.sessions === 1 ? '1 partida medida' : `${verdict.sessions} partidas medidas`;
  return (
    <section className="boxed bottleneck-card">
      <header className="boxed-head">
        <span className="boxed-title">
          <Microscope size={16} aria-hidden /> Detetive de gargalo
        </span>
        <span className="muted">
          {measured} · {verdict.avgFps} FPS em média
        </span>
      </header>
      <div className={cx('bottleneck-title', `bottleneck-${verdict.kind}`)}>{advice.title}</div>
      <p className="bottleneck-text">{advice.text}</p>
      <div className="boxed-subtitle">O que ajuda:</div>
      <ul className="bottleneck-helps">
        {advice.helps.map((h) => (
          <li key={h}>{h}</li>
        ))}
      </ul>
      <p className="muted">{advice.wontHelp}</p>
      {verdict.kind !== 'capped' && (
        <div className="boxed-actions">
          {(verdict.kind === 'cpu' || verdict.kind === 'mixed') && (
            <Button size="sm" onClick={() => navigate('bios')}>
              Ver a aba BIOS
            </Button>
          )}
          {(verdict.kind === 'gpu' || verdict.kind === 'mixed') && (
            <Button size="sm" onClick={() => navigate('overclock')}>
              Ver a aba Overclock
            </Button>
          )}
        </div>
      )}
    </section>
  );
}
