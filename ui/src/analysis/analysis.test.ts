import { describe, expect, test } from 'vitest';
import type { FixKind } from '../lib/types';
import { finding, report, sample, systemInfo, tweak } from '../testing/fixtures';
import { criticalCount, heaviestProblems, problems, scoreLabel } from './checkup';
import { effectiveRefreshHz } from './display';
import { isThrottled, onBattery, ramPercent, videoMemoryUsed } from './metrics';
import { pendingRecommended } from './tweaks';

describe('scoreLabel', () => {
  test.each([
    [100, 'Excelente'],
    [90, 'Excelente'],
    [89, 'Bom'],
    [70, 'Bom'],
    [69, 'Regular'],
    [45, 'Regular'],
    [44, 'Precisa de atenção'],
    [0, 'Precisa de atenção'],
  ])('%i reads "%s"', (score, label) => {
    expect(scoreLabel(score)).toBe(label);
  });
});

describe('what weighs most', () => {
  const fix = (kind: FixKind) => ({ kind, target: 'x', label: 'Corrigir' });
  const findings = [
    finding('good', { severity: 'good' }),
    finding('tweak-critical', { severity: 'critical', fix: fix('tweak') }),
    finding('info', { severity: 'info', fix: fix('admin') }),
    finding('no-fix', { severity: 'warning' }),
    finding('admin', { severity: 'critical', fix: fix('admin') }),
    finding('refresh', { severity: 'warning', fix: fix('refresh') }),
    finding('page', { severity: 'warning', fix: fix('page') }),
  ];

  test('the first three problems in report order, without those a tweak settles', () => {
    expect(heaviestProblems(report(findings)).map((f) => f.id)).toEqual(['no-fix', 'admin', 'refresh']);
  });

  test('problems are critical and warning findings, tweak fixes included', () => {
    expect(problems(report(findings)).map((f) => f.id)).toEqual([
      'tweak-critical',
      'no-fix',
      'admin',
      'refresh',
      'page',
    ]);
    expect(criticalCount(report(findings))).toBe(2);
  });

  test('a report whose only problems a tweak settles has problems but nothing that weighs', () => {
    const only = report([finding('a', { fix: fix('tweak') }), finding('b', { severity: 'info' })]);
    expect(problems(only)).toHaveLength(1);
    expect(heaviestProblems(only)).toEqual([]);
  });

  test('no report, nothing', () => {
    expect(heaviestProblems(null)).toEqual([]);
    expect(problems(null)).toEqual([]);
    expect(criticalCount(null)).toBe(0);
  });
});

describe('the throttling rule', () => {
  const busy = (over: Parameters<typeof sample>[0] = {}) => sample({ cpuUsage: 80, cpuPerfPct: 60, ...over });
  const run = (n: number, over: Parameters<typeof sample>[0] = {}) => Array.from({ length: n }, () => busy(over));

  test.each([
    ['15 busy, slow samples', run(15), true],
    ['14 samples are too few', run(14), false],
    ['only the last 15 count', [...run(5, { cpuUsage: 0 }), ...run(15)], true],
    ['one of 15 without its speed', [...run(14), busy({ cpuPerfPct: null })], false],
    ['a mean load of exactly 55 is not busy', run(15, { cpuUsage: 55 }), false],
    ['a mean load just above 55 is', run(15, { cpuUsage: 55.1 }), true],
    ['full speed and no limit', run(15, { cpuPerfPct: 100, cpuLimitPct: 100 }), false],
    ['a speed of exactly 70 % is not slow', run(15, { cpuPerfPct: 70, cpuLimitPct: null }), false],
    ['full speed under a limit of 79 %', run(15, { cpuPerfPct: 100, cpuLimitPct: 79 }), true],
    ['a limit of exactly 80 % is not limited', run(15, { cpuPerfPct: 100, cpuLimitPct: 80 }), false],
    ['a missing limit counts as 100', run(15, { cpuPerfPct: 100, cpuLimitPct: null }), false],
  ])('%s', (_name, history, throttled) => {
    expect(isThrottled(history)).toBe(throttled);
  });

  test('means, not single samples: one slow sample among fast ones is not enough', () => {
    expect(isThrottled([...run(14, { cpuPerfPct: 100 }), busy({ cpuPerfPct: 10 })])).toBe(false);
  });
});

describe('derived figures', () => {
  const MiB = 1024 * 1024;
  const gpu = (dedicatedMemory: number) => systemInfo({ gpus: [{ ...systemInfo().gpus[0]!, dedicatedMemory }] });
  const s = sample({ gpuDedicatedUsed: 111, gpuSharedUsed: 222 });

  test.each([
    ['a card with exactly 512 MiB shows dedicated memory', gpu(512 * MiB), 111],
    ['one with less shows shared memory', gpu(512 * MiB - 1), 222],
    ['no GPU listed shows dedicated memory', systemInfo({ gpus: [] }), 111],
    ['no system information shows dedicated memory', null, 111],
  ])('%s', (_name, info, shown) => {
    expect(videoMemoryUsed(info, s)).toBe(shown);
  });

  test('memory in use as a share; none without a sample or a total', () => {
    expect(ramPercent(sample({ ramUsed: 4, ramTotal: 16 }))).toBe(25);
    expect(ramPercent(sample({ ramTotal: 0 }))).toBeNull();
    expect(ramPercent(null)).toBeNull();
  });

  test.each([
    [null, false],
    [{ percent: 80, onAc: true }, false],
    [{ percent: 80, onAc: false }, true],
  ])('battery %j means on battery: %s', (battery, expected) => {
    expect(onBattery(sample({ battery }))).toBe(expected);
  });
});

describe('pending recommended tweaks', () => {
  test('recommended, available and not in effect, in list order', () => {
    const list = [
      tweak('a'),
      tweak('applied', { applied: true }),
      tweak('unavailable', { available: false }),
      tweak('optional', { recommended: false }),
      tweak('b', { appliedByQuorvel: true }),
    ];
    expect(pendingRecommended(list).map((t) => t.id)).toEqual(['a', 'b']);
    expect(pendingRecommended(null)).toEqual([]);
  });
});

describe('effectiveRefreshHz', () => {
  test.each([
    [144, 144],
    [0, 60],
    [null, 60],
    [undefined, 60],
    [-1, 60],
    [Number.NaN, 60],
  ])('%s Hz reads as %i', (hz, expected) => {
    expect(effectiveRefreshHz(hz)).toBe(expected);
  });
});
