// The bottleneck analysis: what held each measured match back (the video card, the processor or
// memory, a frame-rate cap, or both sides at once), and the verdict over a game's recent matches.
import type { SessionSummary } from '../lib/types';
import { effectiveRefreshHz } from './display';
import { reflexCap } from './latency';

export type BottleneckKind = 'gpu' | 'cpu' | 'capped' | 'mixed';

export interface Bottleneck {
  kind: BottleneckKind;
  /** Whole percent. */
  gpuUsage: number;
  /** Whole frames per second. */
  avgFps: number;
  /** How many matches were classified. */
  sessions: number;
  /** The cap the frame rate sits at; only for kind capped, and only when one was recognised. */
  capAt?: number;
  /** The game the verdict is about; set by latestBottleneck. */
  game?: string;
}

/** Frame-rate limits that games, drivers and monitors commonly hold a game at. */
export const commonFpsCaps: readonly number[] = [30, 60, 75, 90, 100, 120, 144, 165, 180, 200, 240, 300, 360];

/** Within 2.5 % of a cap counts as sitting at it. */
const CAP_TOLERANCE = 0.025;
/** A capped game's slowest frames stay close to its average. */
const CAP_STEADINESS = 0.8;
/** The newest matches a game's verdict is drawn from. */
const GAME_WINDOW = 5;

/**
 * The cap a frame rate sits at: the monitor's rate, 3 below it, the Reflex limit or a common cap,
 * the first one the average lies within 2.5 % of, and only when the slowest 1 % stays at 80 % of
 * the average or more (a frame rate that merely happens to be near a cap swings more than that).
 */
export function detectFpsCap(avgFps: number, low1Fps: number, hz: number): number | null {
  const candidates = [hz, hz - 3, reflexCap(hz), ...commonFpsCaps];
  const cap = candidates.find((c) => c > 0 && Math.abs(avgFps - c) / c <= CAP_TOLERANCE);
  if (cap === undefined) return null;
  return avgFps > 0 && low1Fps / avgFps >= CAP_STEADINESS ? cap : null;
}

/** What limited one match; none when it was not measured well enough to say. */
export function classifySession(summary: SessionSummary, hz: number | null | undefined): BottleneckKind | null {
  const fps = summary.fps;
  if (!fps || !(fps.avgFps > 0)) return null;
  const rate = effectiveRefreshHz(hz);
  const capped = () => detectFpsCap(fps.avgFps, fps.low1Fps, rate) !== null;

  if (fps.gpuBusy != null && fps.cpuBusy != null) {
    if (fps.gpuBusy >= 0.9) return 'gpu';
    if (fps.gpuBusy < 0.85 && fps.cpuBusy < 0.85 && capped()) return 'capped';
    if (fps.gpuBusy <= 0.75) return 'cpu';
    return 'mixed';
  }
  const avgGpu = summary.avgGpu;
  if (avgGpu == null) return null;
  const share = summary.gpuBusyShare ?? (avgGpu >= 90 ? 1 : 0);
  if (avgGpu < 90 && capped()) return 'capped';
  if (avgGpu >= 90 || share >= 0.6) return 'gpu';
  if (avgGpu <= 75) return 'cpu';
  return 'mixed';
}

/** A match the analysis can use: frame statistics and some measure of the video card's load. */
const measurable = (s: SessionSummary) => s.fps !== null && (s.avgGpu != null || s.fps.gpuBusy != null);

const KIND_ORDER: readonly BottleneckKind[] = ['gpu', 'cpu', 'capped', 'mixed'];

const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;

/**
 * The verdict over a game's five newest measured matches: the kind most of them show (a tie goes
 * to the earlier of gpu, cpu, capped, mixed), with the means of all five.
 */
export function classifyGame(
  gameName: string,
  summaries: readonly SessionSummary[],
  hz: number | null | undefined,
): Bottleneck | null {
  const rate = effectiveRefreshHz(hz);
  const kept = summaries.filter((s) => s.game === gameName && measurable(s)).slice(0, GAME_WINDOW);
  const kinds = kept.map((s) => classifySession(s, rate)).filter((k): k is BottleneckKind => k !== null);
  if (kinds.length === 0) return null;

  const votes = (k: BottleneckKind) => kinds.filter((x) => x === k).length;
  const kind = KIND_ORDER.reduce((best, k) => (votes(k) > votes(best) ? k : best));

  const fps = kept.map((s) => s.fps!);
  const meanAvg = mean(fps.map((f) => f.avgFps));
  const gpuUsage = Math.round(
    mean(kept.map((s) => (s.fps!.gpuBusy != null ? s.fps!.gpuBusy * 100 : (s.avgGpu ?? 0)))),
  );
  const result: Bottleneck = { kind, gpuUsage, avgFps: Math.round(meanAvg), sessions: kinds.length };
  if (kind === 'capped') {
    const cap = detectFpsCap(meanAvg, mean(fps.map((f) => f.low1Fps)), rate);
    if (cap !== null) result.capAt = cap;
  }
  return result;
}

/** The verdict for the game measured most recently (newest summary first), with its name. */
export function latestBottleneck(
  summaries: readonly SessionSummary[],
  hz: number | null | undefined,
): Bottleneck | null {
  const newest = summaries.find(measurable);
  if (!newest) return null;
  const verdict = classifyGame(newest.game, summaries, hz);
  return verdict ? { ...verdict, game: newest.game } : null;
}

export interface BottleneckAdvice {
  title: string;
  text: string;
  helps: string[];
  wontHelp: string;
}

/** What a verdict means for the player: its title, why, what helps and what will not. */
export function bottleneckTexts(b: Bottleneck): BottleneckAdvice {
  switch (b.kind) {
    case 'gpu':
      return {
        title: 'A placa de vídeo é o limite',
        text: `Ela ficou em ${b.gpuUsage}% de uso, trabalhando no máximo. O processador ainda tinha folga.`,
        helps: [
          'Overclock da placa de vídeo pelo caminho oficial (aba Overclock)',
          'Baixar a escala de renderização ou usar DLSS/FSR no modo Qualidade',
          'Sombras, efeitos e reflexos no mínimo (pesam na placa)',
        ],
        wontHelp: 'Mexer na memória ou no processador pela BIOS quase não muda o FPS neste caso.',
      };
    case 'cpu':
      return {
        title: 'O processador (ou a memória) é o limite',
        text: `A placa de vídeo ficou só em ${b.gpuUsage}%: ela tinha força sobrando, esperando o processador.`,
        helps: [
          'Memória na velocidade certa (XMP) e em dual channel (aba BIOS)',
          'Sessão de Jogo ligada, para fechar o que roda por trás',
          'No jogo: distância de visão, multidões e física mais baixas (pesam no processador)',
        ],
        wontHelp: 'Overclock da placa de vídeo ou baixar a resolução quase não muda o FPS neste caso.',
      };
    case 'capped':
      return {
        title: `Seu FPS está travado em ~${b.capAt ?? b.avgFps}`,
        text: 'Um limite está segurando o FPS (o limite do jogo, o V-Sync ou o Reflex). Isso é bom para a imagem ficar estável, e o PC ainda tem folga.',
        helps: [
          'Se o monitor for de mais Hz que esse limite, suba o limite no jogo (veja a Receita de latência)',
          'Se o limite já for o do monitor, está ótimo: mais FPS não apareceria na tela',
        ],
        wontHelp: 'Overclock e BIOS não aumentam um FPS que está travado num limite.',
      };
    case 'mixed':
      return {
        title: 'Equilibrado',
        text: `A placa de vídeo ficou em ${b.gpuUsage}%: processador e placa estão perto do limite ao mesmo tempo.`,
        helps: ['Pequenos ganhos dos dois lados: XMP/dual channel (aba BIOS) e overclock da placa (aba Overclock)'],
        wontHelp: 'Não existe um único ajuste que resolva sozinho neste caso.',
      };
  }
}
