// Plain-word judgements of the network tests: a grade per figure, a verdict on the whole
// connection, and whether another DNS resolver is worth switching to.
import { formatMs } from '../lib/format';
import type { DnsResult, PingResult } from '../lib/types';

export type Grade = 'good' | 'ok' | 'bad';
export type GradeKind = 'ping' | 'jitter' | 'loss';

/** Upper bounds of "good" and "ok"; anything above the second is "bad". */
const LIMITS: Record<GradeKind, { router: [number, number]; remote: [number, number] }> = {
  ping: { router: [5, 15], remote: [40, 80] },
  jitter: { router: [3, 8], remote: [5, 12] },
  loss: { router: [0, 4], remote: [0, 4] },
};

/** A figure that never came back (no answer at all) is bad whatever it measures. */
export function gradeValue(kind: GradeKind, value: number | null, router = false): Grade {
  if (value === null) return 'bad';
  const [good, ok] = LIMITS[kind][router ? 'router' : 'remote'];
  if (value <= good) return 'good';
  return value <= ok ? 'ok' : 'bad';
}

const lossFormat = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 1 });

/** A loss percentage in pt-BR with at most one decimal: "2,4%". */
export function formatLoss(value: number): string {
  return `${lossFormat.format(value)}%`;
}

export interface Verdict {
  tone: 'ok' | 'warn';
  title: string;
  text: string;
}

/** The lowest median, the earlier one on a tie. */
function fastest<T extends { median: number | null }>(results: readonly T[]): T | null {
  let best: T | null = null;
  for (const r of results) {
    if (r.median !== null && (best === null || r.median < (best.median ?? Infinity))) best = r;
  }
  return best;
}

/** Where the trouble is, if anywhere: at home (the router), on the operator's side, or nowhere. */
export function connectionVerdict(results: readonly PingResult[], isWifi: boolean): Verdict {
  const router = results.find((r) => r.id === 'router');
  const remote = results.filter((r) => r.id !== 'router' && r.median !== null);
  const best = fastest(remote);
  if (best === null || best.median === null) {
    return {
      tone: 'warn',
      title: 'Nenhum servidor de São Paulo respondeu',
      text: 'Confira se a internet está funcionando. Firewalls de empresa ou de antivírus também podem bloquear o teste.',
    };
  }
  if (router && (router.loss > 4 || (router.jitter ?? 0) > 6 || (router.p95 ?? 0) > 30)) {
    return {
      tone: 'warn',
      title: 'O problema está dentro de casa',
      text: isWifi
        ? 'O Wi-Fi até o roteador está instável: é isso que causa picos e travadas no jogo. Ligue o Modo Partida no Wi-Fi, use a rede de 5 GHz, chegue mais perto do roteador ou, melhor ainda, use um cabo.'
        : 'A ligação até o roteador está instável. Confira o cabo de rede e reinicie o roteador.',
    };
  }
  const half = Math.ceil(remote.length / 2);
  const lossy = remote.filter((r) => r.loss > 4).length >= half;
  const shaky = remote.filter((r) => (r.jitter ?? 0) > 12).length >= half;
  const worstLoss = Math.max(...remote.map((r) => r.loss));
  const slow = best.median > 60;
  if (slow || lossy || shaky) {
    return {
      tone: 'warn',
      title: 'O problema parece estar na operadora',
      text: `Sua rede de casa está boa, mas o caminho até São Paulo está ${slow ? 'lento' : 'instável'}. Isso não dá para corrigir pelo PC: teste em outro horário e, se continuar, fale com a operadora mostrando estes números.`,
    };
  }
  return {
    tone: 'ok',
    title: 'Conexão boa para jogar',
    text: `${formatMs(best.median)} até São Paulo, com oscilação baixa${worstLoss === 0 ? ' e sem perda de pacotes' : ' e perda de pacotes desprezível'}.`,
  };
}

export interface DnsSuggestion {
  /** The fastest public resolver that answered, or null when none did. */
  best: DnsResult | null;
  /** Whether switching to it is worth it: only when the current one is clearly slow or failing. */
  suggest: boolean;
}

export function dnsSuggestion(results: readonly DnsResult[]): DnsSuggestion {
  const current = results.find((r) => r.id === 'current');
  const best = fastest(results.filter((r) => r.id !== 'current'));
  if (best === null || best.median === null) return { best: null, suggest: false };
  const suggest =
    current === undefined ||
    current.median === null ||
    current.failures > 2 ||
    (current.median - best.median >= 15 && current.median >= 1.5 * best.median);
  return { best, suggest };
}
