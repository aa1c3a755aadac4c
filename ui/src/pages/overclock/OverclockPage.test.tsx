import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, expect, test } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { HardwareReport, SessionSummary } from '../../lib/types';
import { useNav } from '../../providers/NavProvider';
import { latencyContext, report, sample, summary, systemInfo } from '../../testing/fixtures';
import { hardware } from '../../testing/records';
import { renderWithProviders } from '../../testing/render';
import OverclockPage from './OverclockPage';

let fake: FakeCarrier;
let hw: HardwareReport;
let sessions: SessionSummary[];
let page = '';

function Where() {
  page = useNav().page;
  return null;
}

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
  renderWithProviders(
    <>
      <OverclockPage />
      <Where />
    </>,
  );
  await settle();
}

const cells = () => [...document.querySelectorAll('.hw-cell')].map((c) => c.textContent);
const cardTitles = () => [...document.querySelectorAll('.advisor-card-title')].map((t) => t.textContent);
const banners = () =>
  [...document.querySelectorAll('.banner')].map(
    (b) => `${[...b.classList].find((c) => c.startsWith('banner-'))?.slice('banner-'.length)}: ${b.textContent}`,
  );

test('an RTX card: the hardware card, both NVIDIA guides with their steps open, and the fixed cards', async () => {
  await show();
  expect(cells()).toEqual([
    'Placa de vídeoNVIDIA GeForce RTX 306012 GB de memória de vídeo',
    'Estabilidade (7 dias)Nenhum travamentoPode testar um overclock com tranquilidade',
    'Ganho esperado2% a 8% de FPSUndervolt: mesmo FPS, menos calor',
  ]);
  expect(document.querySelector('.hw-value.tone-green')).toHaveTextContent('Nenhum travamento');
  expect(cardTitles()).toEqual([
    'Ajuste automático do NVIDIA AppOficial · recomendado',
    'Manual com o MSI AfterburnerPara quem quer ir além',
    'Como saber se ficou estável',
    'E o processador?',
    'Nunca use (risco de banimento ou de estragar o PC)',
  ]);
  expect(document.querySelector('.oc-guide .badge')).toHaveClass('badge-green');
  expect(document.querySelectorAll('.oc-guide .badge')[1]).not.toHaveClass('badge-green');
  const details = [...document.querySelectorAll('details')] as HTMLDetailsElement[];
  expect(details.map((d) => [d.open, d.querySelector('summary')?.textContent])).toEqual([
    [true, 'Passo a passo'],
    [true, 'Passo a passo'],
  ]);
  expect(document.querySelector('.advisor-note')).toHaveTextContent(/^O Afterburner usa um driver próprio \(RTCore64\)/);
  expect(document.querySelector('.oc-never')).toHaveTextContent(
    '"Boosters" que prometem dobrar o FPS, BIOS modificadas e versões antigas do Anti-Lag+ da AMD (já deu banimento no CS2).',
  );
  expect(document.querySelector('.oc-never')).toHaveTextContent('Os caminhos oficiais acima não mexem nos jogos.');
  expect(banners()).toEqual([]);
  fireEvent.click(screen.getByRole('button', { name: 'Abrir a aba BIOS' }));
  expect(page).toBe('bios');
});

test('a laptop with a GTX card and driver resets: one guide, the red count, the "Notebook" card after the guides', async () => {
  hw = hardware({ isLaptop: true, gpuResets7d: 2, gpus: [{ vendor: 'NVIDIA', vramGb: 4, name: 'NVIDIA GeForce GTX 1650' }] });
  await show();
  expect(cells()[1]).toBe('Estabilidade (7 dias)2 travamento(s) do driverSe você fez overclock, desfaça um passo');
  expect(document.querySelector('.hw-value.tone-red')).toHaveTextContent('2 travamento(s) do driver');
  expect(cardTitles().slice(0, 3)).toEqual([
    'Manual com o MSI AfterburnerO caminho para a sua placa',
    'Notebook',
    'Como saber se ficou estável',
  ]);
});

test('no card: "Só a integrada", its banner and no guide', async () => {
  hw = hardware({ gpus: [] });
  await show();
  expect(cells()[0]).toBe('Placa de vídeoSó a integradaSem placa dedicada');
  expect(banners()).toEqual([
    'info: Sem placa de vídeo dedicada. Overclock da placa integrada quase não dá FPS. O que mais ajuda é a memória em dual channel (veja a aba BIOS).',
  ]);
  expect(document.querySelectorAll('.oc-guide')).toHaveLength(0);
});

test.each([
  [
    summary({ game: 'Cyberpunk 2077', fps: { gpuBusy: 0.98, cpuBusy: 0.6 } }),
    'ok: No Cyberpunk 2077: a placa de vídeo é o limite. O overclock da placa de vídeo é exatamente o que ajuda no seu caso.',
  ],
  [
    summary({ game: 'Counter-Strike 2', fps: { gpuBusy: 0.5, cpuBusy: 0.97, avgFps: 210, low1Fps: 150 } }),
    'warn: No Counter-Strike 2: o processador (ou a memória) é o limite. Overclock da placa de vídeo quase não vai mudar o FPS. A aba BIOS (memória) ajuda mais.',
  ],
  [
    summary({ game: 'VALORANT', avgGpu: 40, fps: { avgFps: 143, low1Fps: 130 } }),
    'warn: No VALORANT: seu fps está travado em ~144. Seu FPS está travado num limite: overclock não aumenta um FPS travado.',
  ],
  [
    summary({ game: 'Fortnite', fps: { gpuBusy: 0.87, cpuBusy: 0.9 } }),
    'warn: No Fortnite: equilibrado. Os dois lados ajudam um pouco: overclock da placa e a memória (aba BIOS).',
  ],
])('the bottleneck banner: %#', async (match, text) => {
  sessions = [match];
  await show();
  expect(banners()).toEqual([text]);
});

test('a failed hardware read stays on its two placeholders', async () => {
  fake.handle('get_hardware', () => {
    throw 'Falha interna: WMI';
  });
  await show();
  expect(document.querySelectorAll('.skeleton')).toHaveLength(2);
  expect(cardTitles()).toEqual([]);
});
