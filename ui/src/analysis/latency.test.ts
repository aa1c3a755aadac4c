import { afterEach, describe, expect, test, vi } from 'vitest';
import type { LatencyContext } from '../lib/types';
import { readVrrOverride, VRR_KEY, writeVrrOverride } from '../lib/vrrOverride';
import { latencyContext, latencyHints } from '../testing/fixtures';
import { fpsCapFor, knownGpuVendor, latencyRecipeSteps, reflexCap } from './latency';

describe('caps', () => {
  test.each([
    [144, 141],
    [59.94, 57],
    [60, 57],
    [33, 30],
    [30, 30],
    [24, 30],
    [0, 30],
  ])('fpsCapFor(%s) = %i', (hz, cap) => {
    expect(fpsCapFor(hz)).toBe(cap);
  });

  test.each([
    [144, 138],
    [60, 59],
    [240, 224],
    [165, 157],
    [0, 0],
  ])('reflexCap(%i) = %i', (hz, cap) => {
    expect(reflexCap(hz)).toBe(cap);
  });

  test.each([
    ['NVIDIA', 'NVIDIA'],
    ['AMD', 'AMD'],
    ['Intel', 'Intel'],
    ['', null],
    ['Outro', null],
    ['nvidia', null],
    [undefined, null],
  ])('the vendor %j reads as %j', (vendor, known) => {
    expect(knownGpuVendor(vendor)).toBe(known);
  });
});

describe('latencyRecipeSteps', () => {
  const titles = (...args: Parameters<typeof latencyRecipeSteps>) => latencyRecipeSteps(...args).map((s) => s.title);
  const rateStep = (...args: Parameters<typeof latencyRecipeSteps>) => latencyRecipeSteps(...args)[2]!;
  const nvidia = latencyContext({ gpuVendor: 'NVIDIA', refreshHz: 144 });
  const amd = latencyContext({ gpuVendor: 'AMD', refreshHz: 144 });
  const intel = latencyContext({ gpuVendor: 'Intel', refreshHz: 144 });

  test('VRR on, NVIDIA and Reflex: the panel, V-Sync off, and Reflex holds the rate (even with an automatic cap)', () => {
    const steps = latencyRecipeSteps(latencyHints({ reflex: true, capAuto: true }), nvidia, true, true);
    expect(steps).toEqual([
      {
        title: 'No Painel de Controle da NVIDIA',
        text: 'Em "Configurar G-SYNC", ligue o G-SYNC. Em "Gerenciar as configurações 3D", deixe a Sincronização vertical em "Ativado".',
        auto: false,
      },
      {
        title: 'No jogo: V-Sync desligado',
        text: 'Quem sincroniza é o G-Sync/FreeSync. O V-Sync do jogo só somaria atraso.',
        auto: false,
      },
      {
        title: 'No jogo: NVIDIA Reflex em "Ligado + Boost"',
        text: 'Com o G-SYNC e o V-Sync do painel, o Reflex já limita o FPS sozinho em cerca de 138 no seu monitor de 144 Hz. Não precisa de outro limite.',
        auto: false,
      },
    ]);
  });

  // The frame-rate step with VRR on: the first row that applies.
  test.each([
    ['AMD, the same game: the automatic cap', amd, latencyHints({ reflex: true, capAuto: true }), true,
      { title: 'Limite de FPS em 141', auto: true,
        text: '3 abaixo dos 144 Hz do monitor, para o G-Sync/FreeSync nunca desligar. O Quorvel grava isso no jogo quando você aplica o perfil.' }],
    ['AMD, read-only: the menu', amd, latencyHints({ reflex: true, capAuto: true, capMenu: 'Vídeo > FPS máximo' }), false,
      { title: 'No jogo: limite de FPS em 141', auto: false,
        text: 'Fica em Vídeo > FPS máximo. 3 abaixo dos 144 Hz, para o G-Sync/FreeSync nunca desligar.' }],
    ['a menu of fixed values', intel, latencyHints({ capMenu: 'Gráficos > Limite', capFixedValues: true }), true,
      { title: 'No jogo: limite de FPS em 141', auto: false,
        text: 'Fica em Gráficos > Limite. O menu só tem valores fixos: se nenhum ficar logo abaixo de 141, deixe sem limite no jogo e use o limite do painel da placa de vídeo com 141.' }],
    ['a launch option: the first "{}" is the cap', amd, latencyHints({ capLaunch: '+fps_max {} +x {}' }), true,
      { title: 'Opção de inicialização: +fps_max 141 +x {}', auto: false, copy: '+fps_max 141 +x {}',
        text: 'Este jogo não tem limite de FPS no menu. Cole nas opções de inicialização do launcher (Steam ou EA app).' }],
    ['read-only with only capAuto falls through to the NVIDIA panel', nvidia, latencyHints({ capAuto: true }), false,
      { title: 'Limite de FPS em 141', auto: false,
        text: 'Este jogo não tem limite no menu: use o do Painel da NVIDIA (Gerenciar as configurações 3D > Taxa máxima de quadros: 141).' }],
    ['nothing in the game, AMD: Radeon Chill', amd, latencyHints(), true,
      { title: 'Limite de FPS em 141', auto: false,
        text: 'Este jogo não tem limite no menu: use o Radeon Chill do AMD Software com mínimo e máximo em 141.' }],
    ['nothing in the game, Intel: the generic panel limit', intel, latencyHints(), true,
      { title: 'Limite de FPS em 141', auto: false, text: 'Use o limite de FPS do painel da sua placa de vídeo com 141.' }],
  ])('%s', (_name, ctx, hints, canWrite, expected) => {
    expect(rateStep(hints, ctx, true, canWrite)).toEqual(expected);
  });

  test.each([
    ['AMD', 'No AMD Software', 'Em Tela, ligue o AMD FreeSync.'],
    ['Intel', 'No Windows', 'Em Configurações > Tela > Tela avançada, ligue a taxa de atualização variável (VRR) se aparecer.'],
    ['', 'No Windows', 'Em Configurações > Tela > Tela avançada, ligue a taxa de atualização variável (VRR) se aparecer.'],
    ['Outro', 'No Windows', 'Em Configurações > Tela > Tela avançada, ligue a taxa de atualização variável (VRR) se aparecer.'],
  ])('the vendor step for %j', (vendor, title, text) => {
    const ctx = { refreshHz: 144, gpuVendor: vendor as LatencyContext['gpuVendor'] };
    expect(latencyRecipeSteps(latencyHints(), ctx, true, true)[0]).toEqual({ title, text, auto: false });
  });

  test('"" and "Outro" get the same recipe, as an unknown maker', () => {
    const hints = latencyHints({ reflex: true, antiLag2: true });
    const unknown = latencyRecipeSteps(hints, { refreshHz: 144, gpuVendor: '' }, true, true);
    expect(latencyRecipeSteps(hints, { refreshHz: 144, gpuVendor: 'Outro' }, true, true)).toEqual(unknown);
    expect(unknown.map((s) => s.title)).toEqual(['No Windows', 'No jogo: V-Sync desligado', 'Limite de FPS em 141']);
  });

  test.each([
    ['0 Hz', 0],
    ['a missing rate', undefined],
    ['no context', null],
  ])('%s reasons with 60 Hz (cap 57)', (_name, refreshHz) => {
    const ctx = refreshHz === null ? null : { refreshHz: refreshHz as number, gpuVendor: 'AMD' as const };
    const step = rateStep(latencyHints({ capAuto: true }), ctx, true, true);
    expect(step.title).toBe('Limite de FPS em 57');
    expect(step.text).toMatch(/^3 abaixo dos 60 Hz do monitor/);
  });

  test('VRR off: V-Sync off, Reflex on NVIDIA only, an optional limit, never a cap value; Anti-Lag 2 last on AMD', () => {
    const hints = latencyHints({ reflex: true, antiLag2: true, capAuto: true, capMenu: 'Vídeo' });
    expect(titles(hints, nvidia, false, true)).toEqual([
      'No jogo: V-Sync desligado',
      'No jogo: NVIDIA Reflex em "Ligado + Boost"',
      'Limite de FPS (opcional)',
    ]);
    const amdSteps = latencyRecipeSteps(hints, amd, false, true);
    expect(amdSteps.map((s) => s.title)).toEqual([
      'No jogo: V-Sync desligado',
      'Limite de FPS (opcional)',
      'No jogo: AMD Anti-Lag 2 ligado',
    ]);
    expect(amdSteps.map((s) => s.text).join(' ')).not.toMatch(/\d{2,} Hz|141/);
    expect(amdSteps[0]!.text).toBe(
      'É o que dá menos atraso. Sem G-Sync/FreeSync pode aparecer um leve corte horizontal na imagem; para jogos competitivos, compensa.',
    );
    expect(amdSteps[2]!.text).toBe(
      'É a versão dentro do jogo, segura com anti-cheat. Nunca use o antigo Anti-Lag+ do driver (deu banimento no CS2).',
    );
  });

  test('VRR on, AMD with Anti-Lag 2: the step comes after the frame-rate step', () => {
    expect(titles(latencyHints({ antiLag2: true }), amd, true, true)).toEqual([
      'No AMD Software',
      'No jogo: V-Sync desligado',
      'Limite de FPS em 141',
      'No jogo: AMD Anti-Lag 2 ligado',
    ]);
    expect(titles(latencyHints({ antiLag2: true }), nvidia, true, true)).not.toContain('No jogo: AMD Anti-Lag 2 ligado');
  });
});

describe('the VRR override', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  test.each([
    ['1', true],
    ['0', false],
    ['true', null],
    [null, null],
  ])('stored %j reads %j', (stored, expected) => {
    if (stored !== null) localStorage.setItem(VRR_KEY, stored);
    expect(readVrrOverride()).toBe(expected);
  });

  test('writes "1" and "0"', () => {
    writeVrrOverride(true);
    expect(localStorage.getItem(VRR_KEY)).toBe('1');
    writeVrrOverride(false);
    expect(localStorage.getItem(VRR_KEY)).toBe('0');
  });

  test('a failing storage reads as no choice and drops writes silently', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readVrrOverride()).toBeNull();
    expect(() => writeVrrOverride(true)).not.toThrow();
  });
});
