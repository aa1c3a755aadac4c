import { describe, expect, test } from 'vitest';
import type { SessionSummary } from '../lib/types';
import { summary } from '../testing/fixtures';
import {
  bottleneckTexts,
  classifyGame,
  classifySession,
  commonFpsCaps,
  detectFpsCap,
  latestBottleneck,
  type Bottleneck,
  type BottleneckKind,
} from './bottleneck';

describe('detectFpsCap', () => {
  test.each([
    ['144 Hz, 140 FPS: 144 misses (2.8 %), 141 fits', 140, 120, 144, 141],
    ['the same with an unsteady 1 %: no cap', 140, 100, 144, null],
    ['60 Hz, 59 FPS: 60 fits (1.7 %), not 57', 59, 55, 60, 60],
    ['144 Hz, 137 FPS: the Reflex limit', 137, 130, 144, 138],
    ['144 Hz, 100 FPS: a common cap', 100, 90, 144, 100],
    ['exactly 2.5 % off still fits', 97.5, 90, 144, 100],
    ['a 1 % at exactly 80 % of the average is steady', 120, 96, 144, 120],
    ['just under 80 % is not', 120, 95.9, 144, null],
    ['between caps: none', 130, 120, 144, null],
    ['0 Hz skips the monitor candidates', 30, 29, 0, 30],
  ])('%s', (_name, avg, low, hz, cap) => {
    expect(detectFpsCap(avg, low, hz)).toBe(cap);
  });

  test('the first fitting candidate decides, even when its 1 % is unsteady', () => {
    // 60 fits at 60 Hz; the unsteady 1 % rejects it rather than looking further.
    expect(detectFpsCap(60, 40, 60)).toBeNull();
    expect(commonFpsCaps[0]).toBe(30);
  });
});

describe('classifySession', () => {
  const busy = (gpuBusy: number, cpuBusy: number, fps: Partial<NonNullable<SessionSummary['fps']>> = {}) =>
    summary({ avgGpu: null, fps: { avgFps: 130, low1Fps: 100, gpuBusy, cpuBusy, ...fps } });
  const load = (avgGpu: number | null, gpuBusyShare: number | null, fps: Partial<NonNullable<SessionSummary['fps']>> = {}) =>
    summary({ avgGpu, gpuBusyShare, fps: { avgFps: 130, low1Fps: 100, ...fps } });

  test.each<[string, SessionSummary, BottleneckKind | null]>([
    ['no frame statistics', summary({ fps: null }), null],
    ['an average of 0 FPS', load(95, null, { avgFps: 0 }), null],
    ['busy shares: gpuBusy 0.9 is the video card', busy(0.9, 0.95), 'gpu'],
    ['gpuBusy 0.87 with any processor is mixed', busy(0.87, 0.2), 'mixed'],
    ['gpuBusy 0.87, busy processor: mixed', busy(0.87, 0.99), 'mixed'],
    ['gpuBusy 0.75 and cpuBusy 0.95 is the processor', busy(0.75, 0.95), 'cpu'],
    ['both idle at a cap: capped', busy(0.6, 0.5, { avgFps: 141, low1Fps: 130 }), 'capped'],
    ['both idle, no cap: gpuBusy 0.6 is the processor', busy(0.6, 0.5), 'cpu'],
    ['at a cap with a busy processor: not capped', busy(0.6, 0.85, { avgFps: 141, low1Fps: 130 }), 'cpu'],
    ['gpuBusy only, and no average load: none', summary({ avgGpu: null, fps: { gpuBusy: 0.95, cpuBusy: null } }), null],
    ['load: avgGpu 95 is the video card', load(95, null), 'gpu'],
    ['avgGpu 80 with share 0.6 is the video card', load(80, 0.6), 'gpu'],
    ['avgGpu 80 with share 0.5 is mixed', load(80, 0.5), 'mixed'],
    ['avgGpu 70 with no share is the processor', load(70, null), 'cpu'],
    ['avgGpu 75 is still the processor', load(75, 0.1), 'cpu'],
    ['avgGpu 80 at a cap is capped', load(80, 0.9, { avgFps: 141, low1Fps: 130 }), 'capped'],
    ['avgGpu 95 at a cap is the video card', load(95, null, { avgFps: 141, low1Fps: 130 }), 'gpu'],
  ])('%s', (_name, s, kind) => {
    expect(classifySession(s, 144)).toBe(kind);
  });

  test('a refresh rate of 0 or none reads as 60 Hz', () => {
    const at60 = load(50, null, { avgFps: 60, low1Fps: 58 });
    expect(classifySession(at60, 0)).toBe('capped');
    expect(classifySession(at60, null)).toBe('capped');
    const at57 = load(50, null, { avgFps: 57.5, low1Fps: 55 });
    expect(classifySession(at57, 0)).toBe('capped');
    expect(classifySession(at57, 144)).toBe('cpu');
  });
});

describe('classifyGame', () => {
  const match = (kind: BottleneckKind, over: Partial<SessionSummary> = {}) => {
    const fps = {
      gpu: { gpuBusy: 0.95, cpuBusy: 0.5, avgFps: 110, low1Fps: 80 },
      cpu: { gpuBusy: 0.5, cpuBusy: 0.95, avgFps: 90, low1Fps: 60 },
      capped: { gpuBusy: 0.6, cpuBusy: 0.5, avgFps: 141, low1Fps: 130 },
      mixed: { gpuBusy: 0.8, cpuBusy: 0.8, avgFps: 100, low1Fps: 70 },
    }[kind];
    return summary({ avgGpu: null, fps, ...over });
  };

  test.each<[string, BottleneckKind[], BottleneckKind]>([
    ['a majority wins', ['cpu', 'gpu', 'cpu'], 'cpu'],
    ['gpu, cpu, cpu, gpu tie and give gpu', ['gpu', 'cpu', 'cpu', 'gpu'], 'gpu'],
    ['capped, mixed tie and give capped', ['capped', 'mixed'], 'capped'],
    ['cpu, capped tie and give cpu', ['capped', 'cpu'], 'cpu'],
  ])('%s', (_name, kinds, kind) => {
    expect(classifyGame('Counter-Strike 2', kinds.map((k) => match(k)), 144)?.kind).toBe(kind);
  });

  test('the five newest measured matches of the game; means over all five', () => {
    const list = [
      match('gpu', { game: 'Dota 2' }),
      summary({ fps: null }),
      summary({ avgGpu: null, fps: { gpuBusy: null } }),
      match('gpu'),
      match('gpu'),
      match('cpu'),
      // No average FPS, so not classified, but kept for the means.
      summary({ avgGpu: 40, fps: { avgFps: 0, low1Fps: 0 } }),
      match('cpu'),
      match('cpu'),
      match('cpu'),
    ];
    expect(classifyGame('Counter-Strike 2', list, 144)).toEqual({
      kind: 'gpu',
      // (95 + 95 + 50 + 40 + 50) / 5 = 66, (110 + 110 + 90 + 0 + 90) / 5 = 80
      gpuUsage: 66,
      avgFps: 80,
      sessions: 4,
    });
  });

  test('a capped game names the cap of its mean figures', () => {
    const b = classifyGame('Counter-Strike 2', [match('capped'), match('capped', { fps: { ...match('capped').fps!, avgFps: 139 } })], 144);
    expect(b).toMatchObject({ kind: 'capped', avgFps: 140, capAt: 141 });
  });

  test('a capped verdict whose means sit at no cap leaves capAt out', () => {
    const at60 = summary({ avgGpu: 40, fps: { avgFps: 60, low1Fps: 58 } });
    const at100 = summary({ avgGpu: 40, fps: { avgFps: 100, low1Fps: 98 } });
    const b = classifyGame('Counter-Strike 2', [at60, at100], 144)!;
    expect(b.kind).toBe('capped');
    expect(b.avgFps).toBe(80);
    expect(b).not.toHaveProperty('capAt');
    expect(bottleneckTexts(b).title).toBe('Seu FPS está travado em ~80');
  });

  test('nothing measured, or nothing classified: none', () => {
    expect(classifyGame('Counter-Strike 2', [], 144)).toBeNull();
    expect(classifyGame('Counter-Strike 2', [summary({ fps: null })], 144)).toBeNull();
    expect(classifyGame('Counter-Strike 2', [summary({ avgGpu: 50, fps: { avgFps: 0 } })], 144)).toBeNull();
  });
});

describe('latestBottleneck', () => {
  test('the game of the newest measured match, with its name', () => {
    const list = [
      summary({ game: 'Fortnite', fps: null }),
      summary({ game: 'Dota 2', avgGpu: 97 }),
      summary({ game: 'Counter-Strike 2', avgGpu: 50 }),
    ];
    expect(latestBottleneck(list, 144)).toEqual({ kind: 'gpu', gpuUsage: 97, avgFps: 120, sessions: 1, game: 'Dota 2' });
  });

  test('none without a measured match', () => {
    expect(latestBottleneck([summary({ fps: null })], 144)).toBeNull();
    expect(latestBottleneck([], null)).toBeNull();
  });
});

describe('bottleneckTexts', () => {
  const b = (kind: BottleneckKind, over: Partial<Bottleneck> = {}): Bottleneck => ({
    kind,
    gpuUsage: 97,
    avgFps: 141,
    sessions: 3,
    ...over,
  });
  test.each<[Bottleneck, string, string, number]>([
    [b('gpu'), 'A placa de vídeo é o limite', 'Ela ficou em 97% de uso, trabalhando no máximo. O processador ainda tinha folga.', 3],
    [b('cpu', { gpuUsage: 54 }), 'O processador (ou a memória) é o limite', 'A placa de vídeo ficou só em 54%: ela tinha força sobrando, esperando o processador.', 3],
    [b('capped', { capAt: 141 }), 'Seu FPS está travado em ~141', 'Um limite está segurando o FPS (o limite do jogo, o V-Sync ou o Reflex). Isso é bom para a imagem ficar estável, e o PC ainda tem folga.', 2],
    [b('mixed', { gpuUsage: 84 }), 'Equilibrado', 'A placa de vídeo ficou em 84%: processador e placa estão perto do limite ao mesmo tempo.', 1],
  ])('%j', (verdict, title, text, helps) => {
    const advice = bottleneckTexts(verdict);
    expect(advice.title).toBe(title);
    expect(advice.text).toBe(text);
    expect(advice.helps).toHaveLength(helps);
    expect(advice.wontHelp).not.toBe('');
  });
});
