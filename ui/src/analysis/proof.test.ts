import { describe, expect, test } from 'vitest';
import type { SessionSummary } from '../lib/types';
import { summary } from '../testing/fixtures';
import { aggregateSessions, configSignature, describeChange, minProofSeconds, proofVerdict, type ProofChange } from './proof';

describe('configSignature', () => {
  test.each([
    [false, [], 'false|'],
    [true, ['game_mode'], 'true|game_mode'],
    [true, ['power_plan', 'Zeta', 'game_mode'], 'true|Zeta,game_mode,power_plan'],
  ])('profile %s with %j reads "%s"', (profileApplied, tweaks, signature) => {
    expect(configSignature({ profileApplied, tweaks })).toBe(signature);
  });

  test('the order of the tweaks does not matter, and the summary is not changed', () => {
    const tweaks = ['b', 'a'];
    expect(configSignature({ profileApplied: false, tweaks })).toBe(configSignature({ profileApplied: false, tweaks: ['a', 'b'] }));
    expect(tweaks).toEqual(['b', 'a']);
  });
});

describe('aggregateSessions', () => {
  test('frames over seconds, a seconds-weighted slowest 1 %, stutters per minute; unmeasured matches count but add nothing', () => {
    const agg = aggregateSessions([
      summary({ fps: { frames: 6_000, seconds: 60, avgFps: 100, low1Fps: 80, stutters: 3 } }),
      summary({ fps: { frames: 36_000, seconds: 180, avgFps: 200, low1Fps: 160, stutters: 9 } }),
      summary({ fps: null }),
    ]);
    expect(agg).toEqual({ sessions: 3, seconds: 240, avgFps: 175, low1Fps: 140, stuttersPerMin: 3 });
  });

  test('under one second counts as one: no division by zero', () => {
    expect(aggregateSessions([summary({ fps: null })])).toEqual({
      sessions: 1,
      seconds: 0,
      avgFps: 0,
      low1Fps: 0,
      stuttersPerMin: 0,
    });
    expect(aggregateSessions([summary({ fps: { frames: 50, seconds: 0.5, low1Fps: 40, stutters: 1 } })])).toMatchObject({
      avgFps: 50,
      low1Fps: 20,
      stuttersPerMin: 60,
    });
  });
});

// Matches of one game, newest first; each row is a run of matches with the same configuration.
let clock = 2_000_000_000;
function run(count: number, avgFps: number, low1Fps: number, config: Partial<SessionSummary> = {}): SessionSummary[] {
  return Array.from({ length: count }, () =>
    summary({ startedAt: (clock -= 3_600), fps: { seconds: 600, avgFps, low1Fps }, ...config }),
  );
}
const profile = { profileApplied: true };

describe('proofVerdict', () => {
  test.each([
    // name, after-run, before-run, verdict, noise
    ['4 % faster over two matches each: better', run(2, 104, 80, profile), run(2, 100, 80), 'better', 3],
    ['faster, but the slowest 1 % fell below −3 %: not better, not worse', run(2, 104, 77, profile), run(2, 100, 80), 'same', 3],
    ['4 % faster with one match a side: inside the 5 % band', run(1, 104, 80, profile), run(2, 100, 80), 'same', 5],
    ['the slowest 1 % 8 % lower, band 5 %: worse (below −7.5 %)', run(1, 100, 46, profile), run(1, 100, 50), 'worse', 5],
    ['the slowest 1 % 8 % lower, band 3 %: worse', run(2, 100, 46, profile), run(2, 100, 50), 'worse', 3],
    ['the slowest 1 % 7 % lower, band 5 %: same', run(1, 100, 46.5, profile), run(1, 100, 50), 'same', 5],
    ['the average 6 % lower: worse', run(1, 94, 50, profile), run(1, 100, 50), 'worse', 5],
    ['only the slowest 1 % better: better', run(2, 100, 55, profile), run(2, 100, 50), 'better', 3],
  ])('%s', (_name, after, before, verdict, noise) => {
    const proof = proofVerdict('Counter-Strike 2', [...after, ...before])!;
    expect(proof.verdict).toBe(verdict);
    expect(proof.noise).toBe(noise);
    expect(proof.after.sessions).toBe(after.length);
    expect(proof.before?.sessions).toBe(before.length);
  });

  test('the deltas in percent, against the run before', () => {
    const proof = proofVerdict('Counter-Strike 2', [...run(2, 104, 88, profile), ...run(2, 100, 80)])!;
    expect(proof.avgDelta).toBeCloseTo(4);
    expect(proof.lowDelta).toBeCloseTo(10);
  });

  test('a before-run at 0 FPS divides by 0.1', () => {
    const proof = proofVerdict('Counter-Strike 2', [...run(1, 1, 1, profile), ...run(1, 0, 0)])!;
    expect(proof.avgDelta).toBeCloseTo(1_000);
  });

  test('only matches of at least a minute of this game count', () => {
    const short = summary({ startedAt: 2_100_000_000, fps: { seconds: minProofSeconds - 1, avgFps: 300 }, ...profile });
    const other = summary({ game: 'Dota 2', startedAt: 2_100_000_001, fps: { seconds: 600, avgFps: 10 } });
    const unmeasured = summary({ startedAt: 2_100_000_002, fps: null });
    const exact = summary({ startedAt: 1_000, fps: { seconds: minProofSeconds, avgFps: 100 } });
    expect(proofVerdict('Counter-Strike 2', [short, other, unmeasured])).toBeNull();
    const proof = proofVerdict('Counter-Strike 2', [short, other, unmeasured, exact])!;
    expect(proof.verdict).toBe('waiting');
    expect(proof.after.sessions).toBe(1);
  });

  test('every measured match with one configuration: waiting, with the figures so far', () => {
    expect(proofVerdict('Counter-Strike 2', run(3, 120, 90))).toEqual({
      verdict: 'waiting',
      before: null,
      after: { sessions: 3, seconds: 1_800, avgFps: 120, low1Fps: 90, stuttersPerMin: 0.4 },
      avgDelta: null,
      lowDelta: null,
      change: null,
      noise: 0,
    });
  });

  test('sorted newest first by start, whatever the list order; older runs are not used', () => {
    const after = run(1, 110, 80, profile);
    const before = run(1, 100, 80);
    const older = run(3, 10, 5, profile);
    const proof = proofVerdict('Counter-Strike 2', [...older, ...before, ...after].reverse())!;
    expect(proof.after.avgFps).toBe(110);
    expect(proof.before?.avgFps).toBe(100);
    expect(proof.before?.sessions).toBe(1);
    expect(proof.verdict).toBe('better');
  });

  test('the change between the newest match of each run', () => {
    const after = run(1, 100, 80, { profileApplied: false, tweaks: ['game_mode', 'hags'] });
    const before = run(1, 100, 80, { profileApplied: true, tweaks: ['power_plan', 'game_mode'] });
    expect(proofVerdict('Counter-Strike 2', [...after, ...before])?.change).toEqual({
      profile: 'removed',
      tweaksAdded: ['hags'],
      tweaksRemoved: ['power_plan'],
    });
    expect(proofVerdict('Counter-Strike 2', [...run(1, 100, 80, profile), ...run(1, 100, 80)])?.change).toEqual({
      profile: 'added',
      tweaksAdded: [],
      tweaksRemoved: [],
    });
  });
});

describe('describeChange', () => {
  const names: Record<string, string> = { game_mode: 'Modo de Jogo', hags: 'Agendamento de GPU' };
  const nameOf = (id: string) => names[id] ?? id;
  const rows: [ProofChange | null, string][] = [
    [null, ''],
    [{ profile: null, tweaksAdded: [], tweaksRemoved: [] }, 'uma mudança no Windows'],
    [{ profile: 'added', tweaksAdded: [], tweaksRemoved: [] }, 'o perfil do Quorvel para este jogo'],
    [{ profile: 'removed', tweaksAdded: [], tweaksRemoved: [] }, 'a volta das configurações originais do jogo'],
    [
      { profile: 'added', tweaksAdded: ['game_mode', 'hags'], tweaksRemoved: ['unknown_id'] },
      'o perfil do Quorvel para este jogo e Modo de Jogo, Agendamento de GPU e desfazer unknown_id',
    ],
    [{ profile: null, tweaksAdded: [], tweaksRemoved: ['game_mode', 'hags'] }, 'desfazer Modo de Jogo, Agendamento de GPU'],
  ];
  test.each(rows)('%j reads "%s"', (change, text) => {
    expect(describeChange(change, nameOf)).toBe(text);
  });
});
