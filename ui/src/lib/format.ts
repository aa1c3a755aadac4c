// Shared pt-BR formatters. "—" (em dash) stands for a value that is missing.

export const DASH = '—';

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

const comma = (text: string) => text.replace('.', ',');

const numberFormats = new Map<string, Intl.NumberFormat>();
function numberFormat(min: number, max: number): Intl.NumberFormat {
  const key = `${min}:${max}`;
  let f = numberFormats.get(key);
  if (!f) {
    f = new Intl.NumberFormat('pt-BR', { minimumFractionDigits: min, maximumFractionDigits: max });
    numberFormats.set(key, f);
  }
  return f;
}

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

export function formatBytes(value: number | null | undefined, decimals = 1): string {
  if (!isNum(value)) return DASH;
  let v = value;
  let unit = 0;
  while (v >= 1024 && unit < UNITS.length - 1) {
    v /= 1024;
    unit++;
  }
  const places = unit === 0 || v >= 100 ? 0 : decimals;
  return `${comma(v.toFixed(places))} ${UNITS[unit]}`;
}

export function formatPercent(value: number | null | undefined): string {
  if (!isNum(value)) return DASH;
  return `${Math.round(value) + 0}%`;
}

export function formatMhz(value: number | null | undefined): string {
  if (!isNum(value) || value === 0) return DASH;
  if (value >= 1000) return `${comma((value / 1000).toFixed(2))} GHz`;
  return `${value} MHz`;
}

export function plural(count: number, singular: string, pluralWord: string): string {
  return `${numberFormat(0, 20).format(count)} ${count === 1 ? singular : pluralWord}`;
}

export function formatNumber(value: number, decimals = 0): string {
  return numberFormat(decimals, decimals).format(value);
}

export function formatSignedPercent(value: number): string {
  // The sign is chosen on the figure shown: -0.3 % reads "+0%", never "-0%". Halves round away
  // from zero, as formatNumber does.
  const rounded = Math.sign(value) * Math.round(Math.abs(value));
  const shown = Object.is(rounded, -0) ? 0 : rounded;
  return `${shown >= 0 ? '+' : ''}${formatNumber(shown)}%`;
}

export function formatDuration(seconds: number): string {
  const minutes = Math.round(seconds / 60);
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h ${minutes % 60}min`;
  return `${minutes} min`;
}

export function formatMs(value: number | null | undefined, decimals = 0): string {
  if (!isNum(value)) return DASH;
  return `${numberFormat(0, decimals).format(value)} ms`;
}

export function formatDate(timestamp: number | string | Date): string {
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return DASH;
  return d.toLocaleDateString('pt-BR', { day: '2-digit', month: 'short', year: 'numeric' });
}

export function initials(name: string): string {
  const letters = name
    .split(/\s+/)
    .filter((w) => w.length > 0)
    .slice(0, 2)
    .map((w) => Array.from(w)[0] ?? '')
    .join('')
    .toUpperCase();
  return letters || '?';
}

/** Something without blanks or "@", one "@", then such text with a dot inside it. */
export const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isEmail(text: string): boolean {
  return emailPattern.test(text.trim());
}
