import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, test } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { HardwareReport, SessionSummary } from '../../lib/types';
import { latencyContext, report, sample, summary, systemInfo } from '../../testing/fixtures';
import { hardware } from '../../testing/records';
import { renderWithProviders } from '../../testing/render';
import BiosPage from './BiosPage';

let fake: FakeCarrier;
let hw: HardwareReport;
let sessions: SessionSummary[];

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  hw = hardware();
  sessions = [];
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => sample())
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => report([]))
    .handle('list_game_drift', () => [])
    .handle('get_hardware', () => hw)
    .handle('list_sessions', () => sessions)
    .handle('get_latency_context', () => latencyContext());
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};

async function show() {
  renderWithProviders(<BiosPage />);
  await settle();
}

const cells = () => [...document.querySelectorAll('.hw-cell')].map((c) => c.textContent);
const banners = () =>
  [...document.querySelectorAll('.banner')].map(
    (b) => `${[...b.classList].find((c) => c.startsWith('banner-'))?.slice('banner-'.length)}: ${b.textContent}`,
  );
const checkTitles = () =>
  [...document.querySelectorAll('.bios-check .advisor-card-title')].map((t) => t.textContent);

// Matches whose video card waited for the processor, and matches held at the monitor's rate.
const cpuBound = summary({ game: 'Counter-Strike 2', fps: { gpuBusy: 0.5, cpuBusy: 0.97, avgFps: 210, low1Fps: 150 } });
const gpuBound = summary({ game: 'Cyberpunk 2077', fps: { gpuBusy: 0.98, cpuBusy: 0.6 } });
const capped = summary({ game: 'VALORANT', avgGpu: 40, fps: { avgFps: 143, low1Fps: 130, gpuBusy: null, cpuBusy: null } });

describe('the BIOS page', () => {
  test('the hardware card, the keys of the board, and one card per check with its chip', async () => {
    hw = hardware({ xmp: 'off', rebar: 'off', biosAgeYears: 4.4, sticks: [
      { sizeGb: 8, ratedMhz: 3200, runningMhz: 2133, slot: 'A2' },
      { sizeGb: 8, ratedMhz: 3200, runningMhz: 2133, slot: 'B2' },
    ] });
    await show();
    expect(cells()).toEqual([
      'Placa-mãeMSI MAG B550 TOMAHAWK (MS-7C91)BIOS A.D0 · 15/08/2022',
      'ProcessadorAMD Ryzen 5 5600X 6-Core Processor6 núcleos · 12 threads',
      'Memória16 GB DDR48 GB a 2133 MHz + 8 GB a 2133 MHz',
      'Placa de vídeoNVIDIA GeForce RTX 306012 GB',
    ]);
    expect(document.querySelector('.bios-keys')).toHaveTextContent(
      'Na sua placa MSI: entrar na BIOS: a tecla Delete (Del) · voltar tudo ao padrão: F6 · buscar uma opção: Ctrl+F. Também dá para entrar pelo Windows: Configurações > Sistema > Recuperação > Inicialização avançada > Reiniciar agora > Solução de problemas > Opções avançadas > Configurações de Firmware UEFI.',
    );
    expect(checkTitles()).toEqual([
      'Memória em dual channelTudo certo',
      'XMP/EXPO desligadoVale mudar',
      'Resizable BAR desligadoConferir',
      'PBO + Curve Optimizer (Ryzen)Conferir',
      'BIOS de 2022 (4 anos)Conferir',
      'Secure Boot e TPMTudo certo',
    ]);
    const xmp = document.querySelector('[data-check="xmp"]') as HTMLElement;
    expect(xmp).toHaveTextContent('Ganho esperado: +5% a 15% de FPS (até 13% nos Ryzen 7000/9000)');
    const steps = xmp.querySelector('details') as HTMLDetailsElement;
    expect(steps.open).toBe(false);
    expect(steps.querySelector('summary')).toHaveTextContent('Como fazer na sua placa MSI');
    expect(steps.querySelectorAll('li')).toHaveLength(6);
    // The update steps are not wrapped in the way in and out of the set-up.
    expect(document.querySelector('[data-check="update"] li')).toHaveTextContent(/^Baixe a BIOS do seu modelo no site da MSI/);
    expect(banners()).toEqual([]);
    expect(screen.getByText('Antes e depois de mexer na BIOS')).toBeInTheDocument();
  });

  test.each([
    ['oem', false, 'PC de marca'],
    ['outro', true, 'Notebook'],
  ] as const)('brand %s (laptop %s): the "%s" banner, no keys card, steps without a brand', async (boardBrand, isLaptop, bold) => {
    hw = hardware({ boardBrand, isLaptop, secureBoot: 'off', boardMaker: 'Positivo Tecnologia SA', boardModel: 'POS-PIB75CU' });
    await show();
    expect(banners()).toEqual([
      `info: ${bold}: a BIOS desses aparelhos costuma ter poucas opções (às vezes nenhuma das abaixo). Atualizar a BIOS pelo app do fabricante e usar o modo Desempenho costumam ser o que dá para fazer.`,
    ]);
    expect(document.querySelector('.bios-keys')).toBeNull();
    expect(cells()[0]).toBe('Placa-mãePositivo Tecnologia SA POS-PIB75CUBIOS A.D0 · 15/08/2022');
    expect([...document.querySelectorAll('summary')].map((s) => s.textContent)).toEqual(['Como fazer', 'Como fazer']);
  });

  test('a PC whose memory query failed shows no made-up figures; a PC without a card says so', async () => {
    hw = hardware({ sticks: [], ramTotalGb: 0, ramKind: '', ramChannel: 'unknown', gpus: [], biosDate: '' });
    await show();
    expect(cells()[0]).toBe('Placa-mãeMSI MAG B550 TOMAHAWK (MS-7C91)BIOS A.D0');
    expect(cells()[2]).toBe('Memória——');
    expect(cells()[3]).toBe('Placa de vídeoIntegradaSem placa dedicada');
  });

  test('a failed hardware read stays on its placeholders, with no text', async () => {
    fake.handle('get_hardware', () => {
      throw 'Falha interna: WMI';
    });
    await show();
    expect(document.querySelectorAll('.skeleton')).toHaveLength(3);
    expect(screen.queryByText('Falha interna: WMI')).toBeNull();
  });

  test.each([
    [[cpuBound], 'warn: No Counter-Strike 2: o processador (ou a memória) é o limite. Os ajustes desta aba (memória principalmente) são os que mais ajudam no seu caso.'],
    [[gpuBound], 'info: No Cyberpunk 2077: a placa de vídeo é o limite. A aba Overclock vai ajudar mais que esta no seu caso.'],
    [[capped, cpuBound], 'info: No VALORANT: seu fps está travado em ~144. Veja o Detetive de gargalo no painel do jogo.'],
  ])('the bottleneck of the newest measured game: %#', async (list, text) => {
    sessions = list;
    await show();
    expect(banners()).toEqual([text]);
  });

  test('the summaries as the native side answers them (a measured match on the default PC)', async () => {
    const fixture = join(dirname(fileURLToPath(import.meta.url)), '../../../../tests/fixtures/wire/list_sessions.json');
    sessions = JSON.parse(readFileSync(fixture, 'utf8')) as SessionSummary[];
    await show();
    expect(banners()).toEqual(['info: No Counter-Strike 2: equilibrado. Veja o Detetive de gargalo no painel do jogo.']);
  });

  test('an unreadable refresh rate counts as 60 Hz', async () => {
    sessions = [summary({ game: 'Roblox', avgGpu: 40, fps: { avgFps: 59, low1Fps: 55 } })];
    fake.handle('get_latency_context', () => {
      throw 'Monitor não encontrado.';
    });
    await show();
    expect(banners()).toEqual(['info: No Roblox: seu fps está travado em ~60. Veja o Detetive de gargalo no painel do jogo.']);
  });

  test('the banner waits for the refresh rate: a game held at 144 Hz is never first judged at 60', async () => {
    sessions = [capped];
    let answer: (context: ReturnType<typeof latencyContext>) => void = () => {};
    fake.handle('get_latency_context', () => new Promise((resolve) => (answer = resolve)));
    await show();
    expect(checkTitles().length).toBeGreaterThan(0);
    expect(banners()).toEqual([]);
    await act(async () => answer(latencyContext()));
    await settle();
    expect(banners()).toEqual(['info: No VALORANT: seu fps está travado em ~144. Veja o Detetive de gargalo no painel do jogo.']);
  });

  test('unreadable summaries drop the banner and nothing else', async () => {
    fake.handle('list_sessions', () => {
      throw 'Falha interna: estado';
    });
    await show();
    expect(banners()).toEqual([]);
    expect(checkTitles().length).toBeGreaterThan(0);
  });

  test('a step section opens on a click', async () => {
    hw = hardware({ xmp: 'off' });
    await show();
    const summaryEl = screen.getAllByText('Como fazer na sua placa MSI')[0] as HTMLElement;
    fireEvent.click(summaryEl);
    expect((summaryEl.closest('details') as HTMLDetailsElement).open).toBe(true);
  });
});
