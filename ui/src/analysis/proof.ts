// The FPS proof: the frame rate of the user's own matches before and after a change of
// configuration (a game profile, Windows tweaks), and whether the change made the game faster.
import type { SessionSummary } from '../lib/types';

/** A match counts for the proof only when its frame statistics cover at least this long. */
export const minProofSeconds = 60;

export interface ProofAggregate {
  sessions: number;
  /** Total measured seconds. */
  seconds: number;
  avgFps: number;
  low1Fps: number;
  stuttersPerMin: number;
}

export interface ProofChange {
  profile: 'added' | 'removed' | null;
  tweaksAdded: string[];
  tweaksRemoved: string[];
}

export type ProofKind = 'better' | 'same' | 'worse' | 'waiting';

export interface ProofVerdict {
  verdict: ProofKind;
  before: ProofAggregate | null;
  after: ProofAggregate;
  /** Percent; null while waiting. */
  avgDelta: number | null;
  lowDelta: number | null;
  change: ProofChange | null;
  /** The noise band in percent: 3 or 5, 0 while waiting. */
  noise: number;
}

/** What the match ran with: whether the game's profile was applied, and the tweaks in effect. */
export function configSignature(summary: Pick<SessionSummary, 'profileApplied' | 'tweaks'>): string {
  return `${summary.profileApplied}|${[...summary.tweaks].sort().join(',')}`;
}

/** Seconds-weighted figures over matches; a match without frame statistics adds nothing. */
export function aggregateSessions(summaries: readonly SessionSummary[]): ProofAggregate {
  let seconds = 0;
  let frames = 0;
  let lowWeighted = 0;
  let stutters = 0;
  for (const s of summaries) {
    if (!s.fps) continue;
    seconds += s.fps.seconds;
    frames += s.fps.frames;
    lowWeighted += s.fps.low1Fps * s.fps.seconds;
    stutters += s.fps.stutters;
  }
  const span = Math.max(seconds, 1);
  return {
    sessions: summaries.length,
    seconds,
    avgFps: frames / span,
    low1Fps: lowWeighted / span,
    stuttersPerMin: (stutters / span) * 60,
  };
}

/** The leading matches that share the first one's configuration. */
function leadingRun(list: readonly SessionSummary[]): SessionSummary[] {
  const first = list[0];
  if (!first) return [];
  const signature = configSignature(first);
  const run: SessionSummary[] = [];
  for (const s of list) {
    if (configSignature(s) !== signature) break;
    run.push(s);
  }
  return run;
}

const delta = (after: number, before: number) => ((after - before) / Math.max(before, 0.1)) * 100;

function changeBetween(before: SessionSummary, after: SessionSummary): ProofChange {
  const profile =
    before.profileApplied === after.profileApplied ? null : after.profileApplied ? 'added' : 'removed';
  return {
    profile,
    tweaksAdded: after.tweaks.filter((t) => !before.tweaks.includes(t)),
    tweaksRemoved: before.tweaks.filter((t) => !after.tweaks.includes(t)),
  };
}

/**
 * Compares the newest run of matches of one configuration with the run right before it. Older
 * matches are never used, so a verdict always speaks of the latest change. None when the game has
 * no match long enough to count.
 */
export function proofVerdict(gameName: string, summaries: readonly SessionSummary[]): ProofVerdict | null {
  const measured = summaries
    .filter((s) => s.game === gameName && s.fps !== null && s.fps.seconds >= minProofSeconds)
    .map((s, order) => ({ s, order }))
    .sort((a, b) => b.s.startedAt - a.s.startedAt || a.order - b.order)
    .map(({ s }) => s);
  if (measured.length === 0) return null;

  const afterRun = leadingRun(measured);
  const beforeRun = leadingRun(measured.slice(afterRun.length));
  const after = aggregateSessions(afterRun);
  if (beforeRun.length === 0) {
    return { verdict: 'waiting', before: null, after, avgDelta: null, lowDelta: null, change: null, noise: 0 };
  }

  const before = aggregateSessions(beforeRun);
  const avgDelta = delta(after.avgFps, before.avgFps);
  const lowDelta = delta(after.low1Fps, before.low1Fps);
  const p = afterRun.length >= 2 && beforeRun.length >= 2 ? 3 : 5;
  let verdict: ProofKind;
  if ((avgDelta > p || lowDelta > p) && avgDelta > -p && lowDelta > -p) verdict = 'better';
  else if (avgDelta < -p || lowDelta < -1.5 * p) verdict = 'worse';
  else verdict = 'same';

  return {
    verdict,
    before,
    after,
    avgDelta,
    lowDelta,
    change: changeBetween(beforeRun[0]!, afterRun[0]!),
    noise: p,
  };
}

/** The change in words; nameOf gives a tweak's display name. */
export function describeChange(change: ProofChange | null, nameOf: (id: string) => string): string {
  if (!change) return '';
  const parts: string[] = [];
  if (change.profile === 'added') parts.push('o perfil do Quorvel para este jogo');
  if (change.profile === 'removed') parts.push('a volta das configurações originais do jogo');
  if (change.tweaksAdded.length > 0) parts.push(change.tweaksAdded.map(nameOf).join(', '));
  if (change.tweaksRemoved.length > 0) parts.push(`desfazer ${change.tweaksRemoved.map(nameOf).join(', ')}`);
  return parts.length > 0 ? parts.join(' e ') : 'uma mudança no Windows';
}
