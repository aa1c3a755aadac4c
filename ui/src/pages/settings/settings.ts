// What the settings page shows, as plain rules: its sections, the theme choices, and the texts
// made from the PC's and the updater's facts.
import { Info, Monitor, Moon, Palette, SlidersHorizontal, Sun, User, type LucideIcon } from 'lucide-react';
import { formatBytes } from '../../lib/format';
import type { Theme } from '../../lib/prefs';
import type { GpuInfo } from '../../lib/types';

export type SectionId = 'account' | 'general' | 'appearance' | 'about';

export const settingsSections: readonly { id: SectionId; label: string; icon: LucideIcon }[] = [
  { id: 'account', label: 'Conta', icon: User },
  { id: 'general', label: 'Geral', icon: SlidersHorizontal },
  { id: 'appearance', label: 'Aparência', icon: Palette },
  { id: 'about', label: 'Sobre', icon: Info },
];

export const themeOptions: readonly { id: Theme; label: string; icon: LucideIcon }[] = [
  { id: 'dark', label: 'Escuro', icon: Moon },
  { id: 'light', label: 'Claro', icon: Sun },
  { id: 'system', label: 'Igual ao Windows', icon: Monitor },
];

/** The section a fragment's section names; anything else is the account. */
export function sectionFor(section: string | null): SectionId {
  return settingsSections.some((s) => s.id === section) ? (section as SectionId) : 'account';
}

/** The processor's name without marks, the word CPU and the clock after the at sign. */
export function cpuLabel(name: string): string {
  const at = name.indexOf('@');
  return (at >= 0 ? name.slice(0, at) : name)
    .replaceAll('(R)', '')
    .replaceAll('(TM)', '')
    .replaceAll('CPU', '')
    .replace(/\s+/g, ' ')
    .trim();
}

const MIN_DEDICATED = 512 * 1024 * 1024;

export function gpuDescription(gpus: readonly GpuInfo[]): string {
  return gpus
    .map((g) => (g.dedicatedMemory >= MIN_DEDICATED ? `${formatBytes(g.dedicatedMemory, 0)} dedicada` : 'integrada'))
    .join(' · ');
}

export function gpuNames(gpus: readonly GpuInfo[]): string {
  return gpus.length > 0 ? gpus.map((g) => g.name).join(' + ') : 'Não identificada';
}

function clock(ms: number): string {
  return new Date(ms).toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit', hour12: false });
}

export function updatesDescription(available: { version: string } | null, lastCheck: number | null): string {
  if (available) return `Versão ${available.version} pronta para instalar.`;
  if (lastCheck !== null) return `Você está na versão mais recente (conferido às ${clock(lastCheck)}).`;
  return 'O Quorvel procura versões novas sozinho e avisa quando houver.';
}

export function revertAllDescription(count: number): string {
  return count === 0
    ? 'Nenhuma otimização do Quorvel está aplicada agora.'
    : `Volta as ${count} mudanças feitas pelo Quorvel ao que eram antes.`;
}
