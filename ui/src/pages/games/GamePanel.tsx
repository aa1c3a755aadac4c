import { ArrowRight, Check, Lightbulb, RefreshCcw, ShieldAlert, TriangleAlert, X } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { effectiveRefreshHz } from '../../analysis/display';
import { fpsCapFor } from '../../analysis/latency';
import { Badge, Banner, Button, Skeleton, Toggle } from '../../components';
import { BottleneckCard } from '../../components/BottleneckCard';
import { cx } from '../../components/cx';
import { adjustCount } from '../../components/DriftBanners';
import { Modal } from '../../components/Modal';
import { api, errorMessage } from '../../lib/api';
import { afterPaint } from '../../lib/firstPaint';
import { DASH } from '../../lib/format';
import type { ConfigEdit, GameInfo, GameOptimization, LatencyContext } from '../../lib/types';
import { readVrrOverride, writeVrrOverride } from '../../lib/vrrOverride';
import { useFeedback } from '../../providers/FeedbackProvider';
import { useMetrics } from '../../providers/MetricsProvider';
import { useQuery } from '../../providers/useQuery';
import { copyText } from './clipboard';
import { LatencyRecipeCard } from './LatencyRecipeCard';
import { ProofSection } from './ProofSection';

export const FPS_CAP_KEY = 'fps-cap';

/**
 * The FPS-cap row the game's files will get: only for a game whose files can hold the cap, with
 * G-Sync/FreeSync on, once the monitor's rate is known.
 */
export function fpsCapRow(view: GameOptimization, ctx: LatencyContext | null, vrrOn: boolean): ConfigEdit | null {
  if (!view.latency?.capAuto || !vrrOn || !ctx) return null;
  const cap = fpsCapFor(effectiveRefreshHz(ctx.refreshHz));
  const current = view.latency.capCurrent;
  return {
    label: 'Limite de FPS (3 abaixo do monitor, com G-Sync/FreeSync)',
    key: FPS_CAP_KEY,
    current,
    recommended: String(cap),
    matches: current !== null && current.trim() !== '' && Number(current) === cap,
  };
}

type Action = 'apply' | 'revert' | 'gpu';

interface Props {
  game: GameInfo;
  cover: ReactNode;
  onClose: () => void;
}

/** One game's side panel: its profile's edits, what to set by hand, the FPS proof and the GPU pin. */
export function GamePanel({ game, cover, onClose }: Props) {
  const { toast } = useFeedback();
  const { info } = useMetrics();
  const [view, setView] = useState<GameOptimization | null>(null);
  const [viewFailed, setViewFailed] = useState(false);
  const [ctx, setCtx] = useState<LatencyContext | null>(null);
  const [ctxRead, setCtxRead] = useState(false);
  const [action, setAction] = useState<Action | null>(null);
  const [dismissing, setDismissing] = useState(false);
  const [vrrOverride, setVrrOverride] = useState<boolean | null>(() => readVrrOverride());
  // Read once for both the FPS proof and the bottleneck card.
  const sessions = useQuery(api.listSessions);
  const alive = useRef(true);
  const titleId = useId();

  const readView = useCallback(async () => {
    try {
      const v = await api.getGameOptimization(game.id);
      if (alive.current) setView(v);
    } catch (e) {
      if (!alive.current) return;
      toast.error(errorMessage(e));
      setViewFailed(true);
    }
  }, [game.id, toast]);

  useEffect(() => {
    alive.current = true;
    const cancel = afterPaint(() => {
      void readView();
      api.getLatencyContext().then(
        (c) => {
          if (!alive.current) return;
          setCtx(c);
          setCtxRead(true);
        },
        (e: unknown) => {
          if (!alive.current) return;
          toast.error(errorMessage(e));
          setCtxRead(true);
        },
      );
    });
    return () => {
      alive.current = false;
      cancel();
    };
  }, [readView, toast]);

  const singleGpu = (info?.gpus.length ?? 0) < 2;
  const vrrOn = vrrOverride ?? ctx?.vrr === 'yes';
  const capRow = view ? fpsCapRow(view, ctx, vrrOn) : null;
  const rows = view ? (capRow ? [...view.edits, capRow] : view.edits) : [];
  const pending = rows.filter((r) => !r.matches).length;
  const driftShown = view !== null && view.applied && !view.readOnly && view.drift > 0 && !view.driftDismissed;

  /** An action marks itself busy, says so when it worked, and reads the view again. */
  const run = async (which: Action, call: () => Promise<unknown>, success: string) => {
    setAction(which);
    try {
      await call();
      if (!alive.current) return;
      toast.success(success);
      await readView();
    } catch (e) {
      if (alive.current) toast.error(errorMessage(e));
    } finally {
      if (alive.current) setAction(null);
    }
  };

  // Without a cap row the game is re-applied with the cap it already has (apply without a cap
  // would erase it), so a monitor read without G-Sync/FreeSync never costs the cap that was set.
  const apply = () =>
    run(
      'apply',
      () => (capRow ? api.applyGameOptimization(game.id, Number(capRow.recommended)) : api.reapplyGameOptimization(game.id)),
      `${game.name} otimizado. Abra o jogo para ver a diferença.`,
    );
  const revert = () => run('revert', () => api.revertGameOptimization(game.id), 'Configurações originais restauradas.');
  const setGpu = (dedicated: boolean) =>
    run(
      'gpu',
      () => api.setGameGpu(game.id, dedicated),
      dedicated ? 'O jogo vai usar a placa dedicada.' : 'O Windows volta a escolher a placa.',
    );

  const dismiss = async () => {
    setDismissing(true);
    try {
      await api.dismissGameDrift(game.id);
      if (alive.current) await readView();
    } catch (e) {
      if (alive.current) toast.error(errorMessage(e));
    } finally {
      if (alive.current) setDismissing(false);
    }
  };

  const chooseVrr = (on: boolean) => {
    writeVrrOverride(on);
    setVrrOverride(on);
  };

  const copyLaunchOptions = async (text: string) => {
    if (await copyText(text)) {
      toast.success('Copiado. Cole em: Steam > botão direito no jogo > Propriedades > Opções de inicialização.');
    } else {
      toast.error('Não foi possível copiar.');
    }
  };

  const applyLabel = view?.applied
    ? pending === 0
      ? 'Configurações aplicadas'
      : `Reaplicar ${adjustCount(pending)}`
    : `Aplicar ${adjustCount(pending)}`;

  return (
    <Modal onClose={onClose} className="drawer game-panel" labelledBy={titleId}>
      <div className="panel-cover">
        {cover}
        <button type="button" className="panel-close" aria-label="Fechar" onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="panel-body">
        <div className="eyebrow">Otimizador por jogo</div>
        <h2 className="panel-title" id={titleId}>
          {game.name}
        </h2>
        <ProofSection game={game} sessions={sessions} onReverted={() => void readView()} />
        <BottleneckCard game={game.name} sessions={sessions.data} refreshHz={effectiveRefreshHz(ctx?.refreshHz)} />

        {view === null && !viewFailed && <Skeleton height={260} />}

        {view !== null && view.profile === null && (
          <Banner tone="info" icon={Lightbulb}>
            <b>Ainda não temos um perfil para este jogo.</b> As otimizações do Windows e a Sessão de Jogo já ajudam.
            Novos jogos entram no Quorvel a cada atualização.
          </Banner>
        )}

        {view !== null && view.profile !== null && (
          <>
            {view.readOnly && (
              <Banner tone="warn" icon={ShieldAlert}>
                <b>Modo consultor.</b> Por segurança contra banimento (regras do jogo ou anti-cheat rigoroso), o Quorvel
                não edita os arquivos deste jogo. Ele mostra os valores ideais; aplique-os no menu de vídeo do jogo.
              </Banner>
            )}
            {view.running && !view.readOnly && (
              <Banner tone="warn" icon={TriangleAlert}>
                <b>O jogo está aberto.</b> Feche-o para aplicar: ele regrava as configurações quando sai.
              </Banner>
            )}
            {driftShown && (
              <Banner tone="warn" icon={RefreshCcw}>
                <b>O jogo desfez {adjustCount(view.drift)} do Quorvel.</b> Isso costuma acontecer quando o jogo atualiza
                (ou se você mudou no menu). Os ajustes desfeitos estão marcados abaixo: clique em Reaplicar com o jogo
                fechado.
                <div className="banner-actions">
                  <Button size="sm" variant="ghost" loading={dismissing} onClick={() => void dismiss()}>
                    Manter assim
                  </Button>
                </div>
              </Banner>
            )}

            {!(view.readOnly && view.filesFound === 0) && (
              <div className="panel-status">
                {view.applied ? <Badge tone="solid">Otimizado pelo Quorvel</Badge> : <Badge>Não otimizado</Badge>}
                <span className="muted">
                  {view.filesFound > 0
                    ? `${view.filesFound} arquivo(s) de configuração encontrados`
                    : 'Arquivo de configuração não encontrado'}
                </span>
              </div>
            )}

            {rows.length > 0 ? (
              <table className={cx('edits', driftShown && 'drifted')}>
                <thead>
                  <tr>
                    <th>Ajuste</th>
                    <th>Atual</th>
                    <th aria-hidden />
                    <th>Quorvel</th>
                  </tr>
                </thead>
                <tbody>
                  {rows.map((r) => (
                    <tr key={r.key} title={r.key} className={cx(r.matches && 'matches')}>
                      <td>{r.label}</td>
                      <td className="edit-current">{r.current ?? DASH}</td>
                      <td className="edit-arrow" aria-hidden>
                        <ArrowRight size={13} />
                      </td>
                      <td className="edit-recommended">
                        {r.recommended}
                        {r.matches && <Check size={13} className="edit-check" aria-hidden />}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            ) : (
              view.menu.length === 0 && (
                <p className="muted">
                  Abra o jogo uma vez e feche para ele criar o arquivo de configuração. Depois volte aqui.
                </p>
              )
            )}

            {(!view.readOnly || view.applied) && (
              <div className="panel-actions">
                {!view.readOnly && (
                  <Button
                    variant="primary"
                    loading={action === 'apply'}
                    disabled={view.running || view.filesFound === 0 || (view.applied && pending === 0) || !ctxRead}
                    onClick={() => void apply()}
                  >
                    {applyLabel}
                  </Button>
                )}
                {view.applied && (
                  <Button loading={action === 'revert'} disabled={view.running} onClick={() => void revert()}>
                    Restaurar originais
                  </Button>
                )}
              </div>
            )}

            {view.menu.length > 0 && (
              <section className="panel-section">
                <h3 className="panel-section-title">{rows.length > 0 ? 'Também no menu' : 'No menu do jogo'}</h3>
                <ul className="menu-steps">
                  {view.menu.map((m) => (
                    <li key={m.label}>
                      <span>{m.label}</span> <b>{m.value}</b>
                    </li>
                  ))}
                </ul>
              </section>
            )}

            {view.latency && (
              <LatencyRecipeCard
                latency={view.latency}
                ctx={ctx}
                vrr={vrrOn}
                onVrr={chooseVrr}
                canWrite={!view.readOnly}
              />
            )}

            <section className="panel-section">
              <h3 className="panel-section-title">Placa de vídeo</h3>
              <div className="panel-gpu">
                <div>
                  <b>Sempre usar a placa de vídeo dedicada</b>
                  <p className="muted">
                    {singleGpu
                      ? 'Seu PC tem só uma placa de vídeo, então este ajuste não faz diferença aqui.'
                      : 'Em notebooks com duas placas, garante que o jogo não rode na integrada, que é bem mais fraca.'}
                  </p>
                </div>
                <Toggle
                  value={view.gpuDedicated}
                  onChange={(on) => void setGpu(on)}
                  disabled={view.exes.length === 0}
                  busy={action === 'gpu'}
                  label="Usar placa dedicada"
                />
              </div>
            </section>

            {view.launchOptions !== null && (
              <section className="panel-section">
                <h3 className="panel-section-title">Opções de inicialização</h3>
                <div className="launch-options">
                  <code className="selectable">{view.launchOptions}</code>
                  <Button size="sm" onClick={() => void copyLaunchOptions(view.launchOptions!)}>
                    Copiar
                  </Button>
                </div>
              </section>
            )}

            {view.tips.length > 0 && (
              <section className="panel-section">
                <h3 className="panel-section-title">Dicas para este jogo</h3>
                <ul className="tips">
                  {view.tips.map((t) => (
                    <li key={t}>
                      <Lightbulb size={14} aria-hidden />
                      <span>{t}</span>
                    </li>
                  ))}
                </ul>
              </section>
            )}
          </>
        )}
      </div>
    </Modal>
  );
}
