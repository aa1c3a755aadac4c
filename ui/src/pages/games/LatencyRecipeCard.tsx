import { Check, Copy, Timer } from 'lucide-react';
import { knownGpuVendor, latencyRecipeSteps, vrrTexts } from '../../analysis/latency';
import { Button, Skeleton, Toggle } from '../../components';
import type { GameLatencyHints, LatencyContext } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { copyText } from './clipboard';

interface Props {
  latency: GameLatencyHints;
  ctx: LatencyContext | null;
  vrr: boolean;
  onVrr: (on: boolean) => void;
  canWrite: boolean;
}

/** "Receita de latência": the game's least-delay settings on this monitor and video card. */
export function LatencyRecipeCard({ latency, ctx, vrr, onVrr, canWrite }: Props) {
  const { toast } = useFeedback();
  const vendor = knownGpuVendor(ctx?.gpuVendor);

  const copy = async (text: string) => {
    if (await copyText(text)) toast.success('Copiado. Cole nas opções de inicialização do jogo.');
    else toast.error('Não foi possível copiar.');
  };

  return (
    <section className="boxed latency-card">
      <header className="boxed-head">
        <span className="boxed-title">
          <Timer size={16} aria-hidden /> Receita de latência
        </span>
        <span className="muted">menos atraso entre o clique e a tela</span>
      </header>
      {ctx === null ? (
        <Skeleton height={80} />
      ) : (
        <>
          <div className="latency-monitor">
            <span className="latency-monitor-name">
              {ctx.monitor || 'Seu monitor'} · <b>{ctx.refreshHz} Hz</b>
              {vendor && ` · placa ${vendor}`}
            </span>
            <div className="latency-vrr">
              <label className="latency-vrr-label" onClick={() => onVrr(!vrr)}>
                <span className="latency-vrr-title">Tenho G-Sync/FreeSync</span>
                <span className="muted">{vrrTexts[ctx.vrr]}</span>
              </label>
              <Toggle value={vrr} onChange={onVrr} label="Meu monitor tem G-Sync ou FreeSync" />
            </div>
          </div>
          <ol className="recipe-steps">
            {latencyRecipeSteps(latency, ctx, vrr, canWrite).map((step) => (
              <li key={step.title} className="recipe-step">
                <div className="recipe-step-title">
                  <b>{step.title}</b>
                  {step.auto && (
                    <span className="recipe-auto">
                      <Check size={12} aria-hidden /> o Quorvel faz
                    </span>
                  )}
                </div>
                <p className="recipe-step-text">{step.text}</p>
                {step.copy !== undefined && (
                  <Button size="sm" icon={Copy} className="recipe-copy" onClick={() => void copy(step.copy!)}>
                    Copiar
                  </Button>
                )}
              </li>
            ))}
          </ol>
        </>
      )}
    </section>
  );
}
