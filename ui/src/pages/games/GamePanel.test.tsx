import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { GameOptimization, LatencyContext, SystemInfo } from '../../lib/types';
import { VRR_KEY } from '../../lib/vrrOverride';
import { deferred, game, latencyContext, latencyHints, optimization, settings, systemInfo } from '../../testing/fixtures';
import { renderWithProviders, toasts } from '../../testing/render';
import { wire } from '../../testing/wire';
import { GameCover } from './GameCover';
import { GamePanel } from './GamePanel';

let fake: FakeCarrier;
let view: GameOptimization;
let ctx: () => LatencyContext | Promise<LatencyContext>;
let info: SystemInfo;
let onClose: () => void;

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  view = optimization();
  ctx = () => latencyContext();
  info = systemInfo();
  onClose = vi.fn();
  fake
    .handle('get_system_info', () => info)
    .handle('get_metrics', () => new Promise(() => {}))
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => new Promise(() => {}))
    .handle('get_game_optimization', () => view)
    .handle('get_latency_context', () => ctx())
    .handle('get_fps_access', () => 'ready')
    .handle('list_sessions', () => [])
    .handle('get_settings', () => settings());
});

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => {});
};
async function show(g = game()) {
  renderWithProviders(<GamePanel game={g} cover={<GameCover game={g} />} onClose={onClose} />);
  await settle();
}
const panel = () => screen.getByRole('dialog');
const button = (name: string | RegExp) => within(panel()).getByRole('button', { name });
const queryButton = (name: string | RegExp) => within(panel()).queryByRole('button', { name });
const rows = () =>
  [...panel().querySelectorAll('.edits tbody tr')].map((r) =>
    [...r.querySelectorAll('td')].map((td) => td.textContent).filter((t) => t !== ''),
  );
const calls = (cmd: string) => fake.invocations().filter((i) => i.cmd === cmd).map((i) => i.args);

describe('what the panel shows', () => {
  test('the native side\'s answers for Counter-Strike 2 on the default PC (wire fixtures)', async () => {
    view = wire<GameOptimization>('get_game_optimization');
    ctx = () => wire<LatencyContext>('get_latency_context');
    await show();
    expect(rows()).toHaveLength(11);
    expect(rows()[0]).toEqual(['Qualidade das sombras', '2', '0']);
    expect(button('Aplicar 9 ajustes')).toBeEnabled();
    expect(panel().querySelectorAll('.tips li')).toHaveLength(view.tips.length);
    // NVIDIA, G-Sync and Reflex at the 60 Hz the monitor runs at.
    expect(panel().querySelector('.latency-monitor-name')?.textContent).toBe('LG ULTRAGEAR 27GL850 · 60 Hz · placa NVIDIA');
    expect(panel().querySelector('.recipe-step:nth-child(3) .recipe-step-text')).toHaveTextContent(
      'Com o G-SYNC e o V-Sync do painel, o Reflex já limita o FPS sozinho em cerca de 59 no seu monitor de 60 Hz.',
    );
  });

  test('the stored matches are read once, for both the proof and the bottleneck card', async () => {
    await show();
    expect(calls('list_sessions')).toHaveLength(1);
  });

  test('the cover, the heading, the name, the proof and then a placeholder while the view loads', async () => {
    fake.handle('get_game_optimization', () => new Promise(() => {}));
    await show();
    expect(within(panel()).getByText('Otimizador por jogo')).toBeInTheDocument();
    expect(within(panel()).getByRole('heading', { name: 'Counter-Strike 2' })).toBeInTheDocument();
    expect(within(panel()).getByText('Prova Real')).toBeInTheDocument();
    expect(panel().querySelector('.skeleton')).toBeInTheDocument();
    expect(calls('get_game_optimization')).toEqual([{ id: 'steam:730' }]);
  });

  test('a profile not yet applied: badge, files, the table with its arrow column, and "Aplicar n ajustes"', async () => {
    await show();
    expect(panel().querySelector('.panel-status')).toHaveTextContent(
      'Não otimizado1 arquivo(s) de configuração encontrados',
    );
    expect([...panel().querySelectorAll('.edits th')].map((th) => th.textContent)).toEqual(['Ajuste', 'Atual', '', 'Quorvel']);
    expect(rows()).toEqual([
      ['Qualidade das sombras', '2', '0'],
      ['Sincronização vertical', '1', '0'],
      ['NVIDIA Reflex / AMD Anti-Lag', '1', '1'],
    ]);
    const reflex = panel().querySelectorAll('.edits tbody tr')[2]!;
    expect(reflex).toHaveClass('matches');
    expect(reflex).toHaveAttribute('title', 'setting.r_low_latency');
    expect(reflex.querySelector('.edit-check')).toBeInTheDocument();
    expect(button('Aplicar 2 ajustes')).toBeEnabled();
    expect(queryButton('Restaurar originais')).toBeNull();
  });

  test.each<[string, Partial<GameOptimization>, string, boolean]>([
    ['applied with two pending', { applied: true }, 'Reaplicar 2 ajustes', true],
    [
      'applied, all matching',
      { applied: true, edits: [{ label: 'Sombras', key: 'k', current: '0', recommended: '0', matches: true }] },
      'Configurações aplicadas',
      false,
    ],
    [
      'one pending',
      { edits: [{ label: 'Sombras', key: 'k', current: '2', recommended: '0', matches: false }] },
      'Aplicar 1 ajuste',
      true,
    ],
    ['no file found', { filesFound: 0 }, 'Aplicar 2 ajustes', false],
  ])('the apply button: %s', async (_name, over, label, enabled) => {
    view = optimization(over);
    await show();
    expect(button(label)).toHaveProperty('disabled', !enabled);
  });

  test('a file not found says so; with no rows and no menu steps, how to make one', async () => {
    view = optimization({ filesFound: 0, edits: [] });
    await show();
    expect(panel().querySelector('.panel-status')).toHaveTextContent('Não otimizadoArquivo de configuração não encontrado');
    expect(panel()).toHaveTextContent(
      'Abra o jogo uma vez e feche para ele criar o arquivo de configuração. Depois volte aqui.',
    );
  });

  test('a game without a profile: only the info banner', async () => {
    view = optimization({ profile: null, filesFound: 0, edits: [], exes: [] });
    await show();
    expect(panel().querySelector('.banner')).toHaveTextContent(
      'Ainda não temos um perfil para este jogo. As otimizações do Windows e a Sessão de Jogo já ajudam. Novos jogos entram no Quorvel a cada atualização.',
    );
    expect(panel().querySelector('.edits')).toBeNull();
    expect(within(panel()).queryByRole('switch', { name: 'Usar placa dedicada' })).toBeNull();
    expect(queryButton(/Aplicar/)).toBeNull();
  });

  test('menu steps, launch options and tips', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    view = optimization({
      menu: [{ label: 'Modo de exibição', value: 'Tela cheia' }],
      launchOptions: '-novid -high',
      tips: ['Use o modo Tela cheia.', 'Desligue o desfoque.'],
    });
    await show();
    expect(within(panel()).getByText('Também no menu')).toBeInTheDocument();
    expect(panel().querySelector('.menu-steps')).toHaveTextContent('Modo de exibição Tela cheia');
    expect(panel().querySelector('.launch-options code')).toHaveTextContent('-novid -high');
    expect([...panel().querySelectorAll('.tips li')].map((l) => l.textContent)).toEqual([
      'Use o modo Tela cheia.',
      'Desligue o desfoque.',
    ]);
    expect(within(panel()).getByText('Dicas para este jogo')).toBeInTheDocument();
    fireEvent.click(button('Copiar'));
    await settle();
    expect(writeText).toHaveBeenCalledWith('-novid -high');
    expect(toasts()).toEqual([
      'success: Copiado. Cole em: Steam > botão direito no jogo > Propriedades > Opções de inicialização.',
    ]);
  });

  test('menu steps alone are titled "No menu do jogo"', async () => {
    view = optimization({ edits: [], menu: [{ label: 'Limite de FPS', value: '141' }] });
    await show();
    expect(within(panel()).getByText('No menu do jogo')).toBeInTheDocument();
  });
});

describe('read-only, running and drift', () => {
  test('read-only: the advisor banner, the values, and no apply button', async () => {
    view = optimization({ readOnly: true });
    await show();
    expect(panel().querySelector('.banner')).toHaveTextContent(
      'Modo consultor. Por segurança contra banimento (regras do jogo ou anti-cheat rigoroso), o Quorvel não edita os arquivos deste jogo. Ele mostra os valores ideais; aplique-os no menu de vídeo do jogo.',
    );
    expect(rows()).toHaveLength(3);
    expect(queryButton(/Aplicar/)).toBeNull();
    expect(queryButton('Restaurar originais')).toBeNull();
  });

  test('read-only and applied: only "Restaurar originais"', async () => {
    view = optimization({ readOnly: true, applied: true });
    await show();
    expect(panel().querySelector('.panel-actions')?.textContent).toBe('Restaurar originais');
  });

  test('read-only without a file: no badge, and with menu steps no absence text', async () => {
    view = optimization({ readOnly: true, filesFound: 0, edits: [], menu: [{ label: 'Sombras', value: 'Baixo' }] });
    await show();
    expect(panel().querySelector('.panel-status')).toBeNull();
    expect(panel()).not.toHaveTextContent('Abra o jogo uma vez');
    expect(queryButton(/Aplicar/)).toBeNull();
  });

  test('running: a warning, apply and restore disabled, the GPU switch not', async () => {
    view = optimization({ running: true, applied: true });
    await show();
    expect(panel().querySelector('.banner')).toHaveTextContent(
      'O jogo está aberto. Feche-o para aplicar: ele regrava as configurações quando sai.',
    );
    expect(button('Reaplicar 2 ajustes')).toBeDisabled();
    expect(button('Restaurar originais')).toBeDisabled();
    expect(within(panel()).getByRole('switch', { name: 'Usar placa dedicada' })).toBeEnabled();
  });

  test('drift: the banner, drifted values in amber, and "Manter assim" dismisses and reads the view again', async () => {
    view = optimization({ applied: true, drift: 2 });
    fake.handle('dismiss_game_drift', () => {
      view = optimization({ applied: true, drift: 2, driftDismissed: true });
      return null;
    });
    await show();
    const banner = panel().querySelector('.banner')!;
    expect(banner).toHaveTextContent(
      'O jogo desfez 2 ajustes do Quorvel. Isso costuma acontecer quando o jogo atualiza (ou se você mudou no menu). Os ajustes desfeitos estão marcados abaixo: clique em Reaplicar com o jogo fechado.',
    );
    expect(panel().querySelector('.edits')).toHaveClass('drifted');
    fireEvent.click(within(banner as HTMLElement).getByRole('button', { name: 'Manter assim' }));
    await settle();
    expect(calls('dismiss_game_drift')).toEqual([{ id: 'steam:730' }]);
    expect(calls('get_game_optimization')).toHaveLength(2);
    expect(panel().querySelector('.banner')).toBeNull();
    expect(panel().querySelector('.edits')).not.toHaveClass('drifted');
  });

  test.each<[string, Partial<GameOptimization>]>([
    ['not applied', { drift: 2 }],
    ['read-only', { applied: true, readOnly: true, drift: 2 }],
    ['dismissed', { applied: true, drift: 2, driftDismissed: true }],
  ])('no drift banner when %s', async (_name, over) => {
    view = optimization(over);
    await show();
    expect(panel()).not.toHaveTextContent('O jogo desfez');
  });
});

describe('the FPS cap', () => {
  const capGame = (over: Partial<GameOptimization> = {}) =>
    optimization({ latency: latencyHints({ capAuto: true, capCurrent: '0' }), ...over });

  test('capAuto, VRR detected and the context loaded: one more row, and apply sends the cap', async () => {
    view = capGame();
    fake.handle('apply_game_optimization', () => 1);
    await show();
    expect(rows().at(-1)).toEqual(['Limite de FPS (3 abaixo do monitor, com G-Sync/FreeSync)', '0', '141']);
    expect(panel().querySelectorAll('.edits tbody tr')[3]).toHaveAttribute('title', 'fps-cap');
    fireEvent.click(button('Aplicar 3 ajustes'));
    await settle();
    expect(calls('apply_game_optimization')).toEqual([{ id: 'steam:730', fpsCap: 141 }]);
    expect(toasts()).toEqual(['success: Counter-Strike 2 otimizado. Abra o jogo para ver a diferença.']);
    expect(calls('get_game_optimization')).toHaveLength(2);
  });

  test.each([
    ['141', true],
    ['141.0', true],
    ['144', false],
    [null, false],
  ])('a file cap of %j matches 141: %s', async (capCurrent, matches) => {
    view = capGame({ latency: latencyHints({ capAuto: true, capCurrent }) });
    await show();
    expect(panel().querySelectorAll('.edits tbody tr')[3]!.classList.contains('matches')).toBe(matches);
  });

  test.each([
    ['0 Hz', 0],
    ['a missing rate', undefined],
  ])('%s reads as 60 Hz: the row asks for 57', async (_name, refreshHz) => {
    view = capGame();
    ctx = () => latencyContext({ refreshHz: refreshHz as number });
    await show();
    expect(rows().at(-1)?.at(-1)).toBe('57');
  });

  test('VRR not detected: no row, and apply keeps the stored cap (reapply) rather than erasing it', async () => {
    view = capGame({ applied: true });
    ctx = () => latencyContext({ vrr: 'maybe' });
    fake.handle('reapply_game_optimization', () => 1);
    await show();
    expect(rows()).toHaveLength(3);
    fireEvent.click(button('Reaplicar 2 ajustes'));
    await settle();
    expect(calls('apply_game_optimization')).toEqual([]);
    expect(calls('reapply_game_optimization')).toEqual([{ id: 'steam:730' }]);
    expect(toasts()).toEqual(['success: Counter-Strike 2 otimizado. Abra o jogo para ver a diferença.']);
  });

  test('a game without the cap key applies with no cap row the same way', async () => {
    fake.handle('reapply_game_optimization', () => 1);
    await show();
    fireEvent.click(button('Aplicar 2 ajustes'));
    await settle();
    expect(calls('reapply_game_optimization')).toEqual([{ id: 'steam:730' }]);
  });

  test('apply waits for the latency context, so a click cannot go out before the cap is known', async () => {
    view = capGame();
    const late = deferred<LatencyContext>();
    ctx = () => late.promise;
    fake.handle('apply_game_optimization', () => 1);
    await show();
    expect(rows()).toHaveLength(3);
    expect(button('Aplicar 2 ajustes')).toBeDisabled();
    await act(async () => late.resolve(latencyContext()));
    await settle();
    fireEvent.click(button('Aplicar 3 ajustes'));
    await settle();
    expect(calls('apply_game_optimization')).toEqual([{ id: 'steam:730', fpsCap: 141 }]);
  });

  test('a latency context that fails still lets apply go, keeping the stored cap', async () => {
    view = capGame();
    ctx = () => {
      throw 'Falha interna: monitor.';
    };
    fake.handle('reapply_game_optimization', () => 1);
    await show();
    fireEvent.click(button('Aplicar 2 ajustes'));
    await settle();
    expect(calls('reapply_game_optimization')).toEqual([{ id: 'steam:730' }]);
  });

  test('the VRR override: stored "0" removes the row, and switching it on in the recipe brings it back and stays', async () => {
    localStorage.setItem(VRR_KEY, '0');
    view = capGame();
    await show();
    expect(rows()).toHaveLength(3);
    fireEvent.click(within(panel()).getByRole('switch', { name: 'Meu monitor tem G-Sync ou FreeSync' }));
    await settle();
    expect(rows()).toHaveLength(4);
    expect(localStorage.getItem(VRR_KEY)).toBe('1');
  });
});

describe('actions', () => {
  test('"Restaurar originais" reverts, says so and reads the view again', async () => {
    view = optimization({ applied: true });
    fake.handle('revert_game_optimization', () => {
      view = optimization();
      return null;
    });
    await show();
    fireEvent.click(button('Restaurar originais'));
    await settle();
    expect(calls('revert_game_optimization')).toEqual([{ id: 'steam:730' }]);
    expect(toasts()).toEqual(['success: Configurações originais restauradas.']);
    expect(queryButton('Restaurar originais')).toBeNull();
    expect(button('Aplicar 2 ajustes')).toBeInTheDocument();
  });

  test('a refused apply is an error toast and the view stays as it was', async () => {
    fake.handle('reapply_game_optimization', () => {
      throw 'Feche o Counter-Strike 2 antes de otimizar (ele regrava as configurações ao sair).';
    });
    await show();
    fireEvent.click(button('Aplicar 2 ajustes'));
    await settle();
    expect(toasts()).toEqual(['error: Feche o Counter-Strike 2 antes de otimizar (ele regrava as configurações ao sair).']);
    expect(calls('get_game_optimization')).toHaveLength(1);
    expect(button('Aplicar 2 ajustes')).toBeEnabled();
  });

  test('the action spins while it runs; the others keep their own rules', async () => {
    view = optimization({ applied: true });
    const gate = deferred<null>();
    fake.handle('revert_game_optimization', () => gate.promise);
    await show();
    fireEvent.click(button('Restaurar originais'));
    await settle();
    expect(button('Restaurar originais')).toHaveAttribute('aria-busy', 'true');
    expect(button('Reaplicar 2 ajustes')).toBeEnabled();
    await act(async () => gate.resolve(null));
    await settle();
    expect(button('Restaurar originais')).not.toHaveAttribute('aria-busy');
  });

  test.each([
    [true, 'success: O jogo vai usar a placa dedicada.'],
    [false, 'success: O Windows volta a escolher a placa.'],
  ])('the GPU switch set to %s', async (dedicated, toast) => {
    view = optimization({ gpuDedicated: !dedicated });
    fake.handle('set_game_gpu', () => null);
    await show();
    fireEvent.click(within(panel()).getByRole('switch', { name: 'Usar placa dedicada' }));
    await settle();
    expect(calls('set_game_gpu')).toEqual([{ id: 'steam:730', dedicated }]);
    expect(toasts()).toEqual([toast]);
  });

  test.each<[string, SystemInfo['gpus'], string]>([
    ['one GPU', systemInfo().gpus, 'Seu PC tem só uma placa de vídeo, então este ajuste não faz diferença aqui.'],
    ['none listed', [], 'Seu PC tem só uma placa de vídeo, então este ajuste não faz diferença aqui.'],
    [
      'two GPUs',
      [systemInfo().gpus[0]!, { ...systemInfo().gpus[0]!, name: 'Intel UHD', vendor: 'Intel' }],
      'Em notebooks com duas placas, garante que o jogo não rode na integrada, que é bem mais fraca.',
    ],
  ])('the GPU text with %s', async (_name, gpus, text) => {
    info = systemInfo({ gpus });
    await show();
    expect(within(panel()).getByText(text)).toBeInTheDocument();
  });

  test('no executable found: the GPU switch is disabled', async () => {
    view = optimization({ exes: [] });
    await show();
    expect(within(panel()).getByRole('switch', { name: 'Usar placa dedicada' })).toBeDisabled();
  });
});
