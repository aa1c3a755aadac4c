// One Windows tweak with its switch. The tweaks page lists them all; the ping page shows the
// Wi-Fi one. Every operation is the tweaks provider's (its toasts and errors too).
import { Info, type LucideIcon } from 'lucide-react';
import type { TweakStatus } from '../lib/types';
import { useTweaks } from '../providers/TweaksProvider';
import { Toggle } from './controls';
import { cx } from './cx';
import { Badge } from './display';

export const impactLabels: Record<TweakStatus['impact'], string> = {
  alto: 'Impacto alto',
  medio: 'Impacto médio',
  baixo: 'Impacto baixo',
};

/** What the tweak's switch means right now, said under it. */
export function tweakStateText(tweak: Pick<TweakStatus, 'available' | 'applied' | 'appliedByQuorvel'>): string {
  if (!tweak.available) return 'Indisponível neste PC';
  if (!tweak.applied) return 'Desligado';
  return tweak.appliedByQuorvel ? 'Aplicado pelo Quorvel' : 'Já estava ativo';
}

/** Impact, then what the change asks of the user. */
export function tweakMeta(tweak: Pick<TweakStatus, 'impact' | 'requiresAdmin' | 'requiresRestart'>): string {
  const parts = [impactLabels[tweak.impact] ?? tweak.impact];
  if (tweak.requiresAdmin) parts.push('pede administrador');
  if (tweak.requiresRestart) parts.push('precisa reiniciar');
  return parts.join(' · ');
}

export function TweakCard({ tweak, icon: Icon }: { tweak: TweakStatus; icon: LucideIcon }) {
  const { busy, bulkBusy, toggle } = useTweaks();
  return (
    <div className={cx('card', 'tweak-card', tweak.applied && 'applied', !tweak.available && 'unavailable')}>
      <span className="tweak-icon" aria-hidden>
        <Icon size={18} />
      </span>
      <div className="tweak-body">
        <div className="tweak-name">
          <span>{tweak.name}</span>
          {tweak.recommended && <Badge tone="accent">Recomendado</Badge>}
        </div>
        <p className="tweak-description">{tweak.description}</p>
        <div className="tweak-meta">{tweakMeta(tweak)}</div>
        {tweak.note != null && (
          <div className="tweak-note">
            <Info size={13} aria-hidden />
            <span>{tweak.note}</span>
          </div>
        )}
      </div>
      <div className="tweak-control">
        {/* While the recommended set is applied or everything undone, no single switch moves:
            the bulk run would otherwise race the user's own change. */}
        <Toggle
          value={tweak.applied}
          label={tweak.name}
          disabled={!tweak.available || bulkBusy}
          busy={busy.has(tweak.id)}
          onChange={(on) => void toggle(tweak, on)}
        />
        <span className="tweak-state">{tweakStateText(tweak)}</span>
      </div>
    </div>
  );
}
