// One Windows tweak with its switch; the tweaks provider applies and reverts it (with its toasts).
import { Info, type LucideIcon } from 'lucide-react';
import type { TweakStatus } from '../lib/types';
import { useTweaks } from '../providers/TweaksProvider';
import { Toggle } from './controls';
import { cx } from './cx';
import { Badge } from './display';
import './tweak-card.css';

export const impactLabels: Readonly<Record<TweakStatus['impact'], string>> = {
  alto: 'Impacto alto',
  medio: 'Impacto médio',
  baixo: 'Impacto baixo',
};

/** What the switch's state means: unavailable, off, on by us, or on before we came. */
export function tweakStateText(tweak: TweakStatus): string {
  if (!tweak.available) return 'Indisponível neste PC';
  if (!tweak.applied) return 'Desligado';
  return tweak.appliedByQuorvel ? 'Aplicado pelo Quorvel' : 'Já estava ativo';
}

export function TweakCard({ tweak, icon: Icon }: { tweak: TweakStatus; icon: LucideIcon }) {
  const { busy, bulkBusy, toggle } = useTweaks();
  const meta = [
    impactLabels[tweak.impact],
    ...(tweak.requiresAdmin ? ['pede administrador'] : []),
    ...(tweak.requiresRestart ? ['precisa reiniciar'] : []),
  ];
  return (
    <div className={cx('tweak-card', tweak.applied && 'applied', !tweak.available && 'unavailable')}>
      <Icon size={18} className="tweak-card-icon" aria-hidden />
      <div className="tweak-card-body">
        <div className="tweak-card-title">
          {tweak.name}
          {tweak.recommended && <Badge tone="accent">Recomendado</Badge>}
        </div>
        <p className="tweak-card-desc">{tweak.description}</p>
        <div className="tweak-card-meta">{meta.join(' · ')}</div>
        {tweak.note != null && (
          <div className="tweak-card-note">
            <Info size={13} aria-hidden />
            <span>{tweak.note}</span>
          </div>
        )}
      </div>
      <div className="tweak-card-control">
        <Toggle
          value={tweak.applied}
          disabled={!tweak.available || bulkBusy}
          busy={busy.has(tweak.id)}
          label={tweak.name}
          onChange={(on) => void toggle(tweak, on)}
        />
        <span className="tweak-card-state">{tweakStateText(tweak)}</span>
      </div>
    </div>
  );
}
