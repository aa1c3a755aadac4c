import { ArrowRight, Gauge, LogIn, RotateCcw, ShieldCheck } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { describeChange, proofVerdict, type ProofVerdict } from '../../analysis/proof';
import { Button } from '../../components/controls';
import { cx } from '../../components/cx';
import { api, errorMessage } from '../../lib/api';
import { afterPaint } from '../../lib/firstPaint';
import { formatNumber, formatSignedPercent } from '../../lib/format';
import type { FpsAccess, GameInfo, SessionSummary, Settings } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { useTweaks } from '../../providers/TweaksProvider';
import type { Query } from '../../providers/useQuery';

const matches = (n: number) => (n === 1 ? 'partida' : 'partidas');

interface ResultProps {
  proof: ProofVerdict;
  game: GameInfo;
  onReverted: () => void;
}

/** The measured figures, and after a change the verdict on it, with a way back when it got worse. */
export function ProofResult({ proof, game, onReverted }: ResultProps) {
  const { toast } = useFeedback();
  const { tweaks, toggle } = useTweaks();
  const [undoing, setUndoing] = useState(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const { before, after, change } = proof;
  if (proof.verdict === 'waiting' || !before) {
    return (
      <p className="proof-text">
        <b>Antes medido:</b> {formatNumber(after.avgFps)} FPS em média, {formatNumber(after.low1Fps)} FPS no 1% mais
        lento ({after.sessions} {matches(after.sessions)}). Agora aplique uma otimização e jogue de novo: o Quorvel
        compara sozinho.
      </p>
    );
  }

  const nameOf = (id: string) => tweaks?.find((t) => t.id === id)?.name ?? id;
  const changeText = describeChange(change, nameOf);
  const undoable = proof.verdict === 'worse' && change !== null && (change.profile === 'added' || change.tweaksAdded.length > 0);

  // The game's files first, then each tweak in turn; the first failure stops the rest, so nothing
  // is reported as undone that was not.
  const undo = async () => {
    if (!change) return;
    setUndoing(true);
    let changed = false;
    let complete = true;
    try {
      if (change.profile === 'added') {
        try {
          await api.revertGameOptimization(game.id);
          changed = true;
        } catch (e) {
          toast.error(errorMessage(e));
          complete = false;
        }
      }
      for (const id of change.tweaksAdded) {
        if (!complete) break;
        const tweak = tweaks?.find((t) => t.id === id);
        if (!tweak?.applied) continue;
        if (await toggle(tweak, false)) changed = true;
        else complete = false;
      }
      if (complete) toast.success('Desfeito. Na próxima partida o Quorvel mede de novo.');
      if (changed || complete) onReverted();
    } finally {
      if (alive.current) setUndoing(false);
    }
  };

  const tone = proof.verdict === 'better' ? 'good' : proof.verdict === 'worse' ? 'bad' : 'neutral';
  return (
    <div className="proof-result">
      <div className="proof-compare">
        <div className="proof-figure">
          <span className="muted">Antes</span>
          <b>{formatNumber(before.avgFps)}</b> <span className="muted">FPS</span>
        </div>
        <ArrowRight size={16} className="muted" aria-hidden />
        <div className="proof-figure">
          <span className="muted">Depois</span>
          <b>{formatNumber(after.avgFps)}</b> <span className="muted">FPS</span>
        </div>
        <span className={cx('proof-chip', `proof-chip-${tone}`)}>{formatSignedPercent(proof.avgDelta ?? 0)}</span>
      </div>
      <p className="proof-detail muted">
        1% mais lento: {formatNumber(before.low1Fps)} → {formatNumber(after.low1Fps)} FPS (
        {formatSignedPercent(proof.lowDelta ?? 0)}) · Engasgos por minuto: {formatNumber(before.stuttersPerMin, 1)} →{' '}
        {formatNumber(after.stuttersPerMin, 1)}
      </p>
      <p className="proof-text">
        {proof.verdict === 'better' && (
          <>
            <b>Comprovado:</b> {changeText} deixou o {game.name} mais rápido.
          </>
        )}
        {proof.verdict === 'same' && (
          <>
            <b>Sem diferença clara</b> depois de {changeText}: ficou dentro da variação normal entre partidas (±
            {proof.noise}%). Jogue mais algumas para confirmar.
          </>
        )}
        {proof.verdict === 'worse' && (
          <>
            <b>Piorou:</b> o FPS caiu depois de {changeText}. Neste PC, vale desfazer.
          </>
        )}
      </p>
      <p className="muted proof-basis">
        Com base em {before.sessions} {matches(before.sessions)} antes e {after.sessions} depois.
      </p>
      {undoable && (
        <Button size="sm" icon={RotateCcw} loading={undoing} onClick={() => void undo()}>
          Desfazer essa mudança
        </Button>
      )}
    </div>
  );
}

interface SectionProps {
  game: GameInfo;
  /** The stored matches; read again after a change is undone. A failed read gives no verdict. */
  sessions: Query<SessionSummary[]>;
  onReverted: () => void;
}

/** "Prova Real": frame capture's access, then the proof for this game from the stored matches. */
export function ProofSection({ game, sessions, onReverted }: SectionProps) {
  const { toast } = useFeedback();
  const [access, setAccess] = useState<FpsAccess | null>(null);
  const [accessRead, setAccessRead] = useState(false);
  const [settings, setSettings] = useState<Settings | null>(null);
  const [enabling, setEnabling] = useState(false);
  const alive = useRef(true);

  const readAccess = useCallback(async () => {
    try {
      const a = await api.getFpsAccess();
      if (alive.current) setAccess(a);
    } catch {
      if (alive.current) setAccess(null);
    } finally {
      if (alive.current) setAccessRead(true);
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    const cancel = afterPaint(() => {
      void readAccess();
      api.getSettings().then(
        (s) => alive.current && setSettings(s),
        () => {},
      );
    });
    return () => {
      alive.current = false;
      cancel();
    };
  }, [readAccess]);

  const enable = async () => {
    setEnabling(true);
    try {
      toast.success(await api.enableFpsCapture());
      await readAccess();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      if (alive.current) setEnabling(false);
    }
  };

  const reverted = () => {
    void sessions.refresh();
    onReverted();
  };

  let body;
  if (!accessRead || sessions.loading) {
    body = <p className="muted">Verificando…</p>;
  } else if (access === 'unavailable') {
    body = <p className="muted">A medição de FPS não está disponível nesta versão.</p>;
  } else if (access === 'setup') {
    body = (
      <>
        <p className="proof-text">
          Para medir o FPS, o Windows precisa liberar a leitura de desempenho <b>uma única vez</b>. A medição usa o
          PresentMon, da Intel: conta os quadros pelos eventos do próprio Windows, sem ler nem alterar nada do jogo (a
          mesma técnica de ferramentas de benchmark usadas com anti-cheat).
        </p>
        <Button size="sm" variant="primary" icon={ShieldCheck} loading={enabling} onClick={() => void enable()}>
          Liberar medição de FPS
        </Button>
      </>
    );
  } else if (access === 'relogon') {
    body = (
      <p className="proof-text">
        <LogIn size={14} className="inline-icon" aria-hidden /> Falta só{' '}
        <b>sair e entrar de novo na sua conta do Windows</b> (ou reiniciar o PC) para a medição de FPS começar.
      </p>
    );
  } else {
    const proof = sessions.data ? proofVerdict(game.name, sessions.data) : null;
    if (settings && !settings.autoBoost) {
      body = <p className="proof-text">Ligue a Sessão de Jogo (na tela de Jogos): o Quorvel mede o FPS sozinho em cada partida.</p>;
    } else if (proof) {
      body = <ProofResult proof={proof} game={game} onReverted={reverted} />;
    } else {
      body = (
        <p className="proof-text">
          Jogue uma partida de pelo menos 1 minuto: o Quorvel mede o FPS sozinho. Dica: jogue uma vez <b>antes</b> de
          otimizar este jogo, para ter com o que comparar.
        </p>
      );
    }
  }

  return (
    <section className="boxed proof-section">
      <header className="boxed-head">
        <span className="boxed-title">
          <Gauge size={16} aria-hidden /> Prova Real
        </span>
        <span className="muted">FPS medido nas suas partidas</span>
      </header>
      {body}
    </section>
  );
}
