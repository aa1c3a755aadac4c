import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { BottleneckCard } from '../../components/BottleneckCard';
import { api } from '../../lib/api';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { FpsAccess, LatencyContext, SessionSummary, Settings, TweakStatus } from '../../lib/types';
import { useNav } from '../../providers/NavProvider';
import { useQuery } from '../../providers/useQuery';
import { game, latencyContext, latencyHints, settings, summary, systemInfo, tweak } from '../../testing/fixtures';
import { renderWithProviders, toasts } from '../../testing/render';
import { LatencyRecipeCard } from './LatencyRecipeCard';
import { ProofSection } from './ProofSection';

let fake: FakeCarrier;
let access: () => FpsAccess;
let sessions: SessionSummary[];
let stored: Settings;
let tweaks: TweakStatus[];

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  access = () => 'ready';
  sessions = [];
  stored = settings();
  tweaks = [tweak('game_mode', { name: 'Modo de Jogo', applied: true }), tweak('hags', { name: 'Agendamento de GPU', applied: true })];
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => new Promise(() => {}))
    .handle('list_tweaks', () => tweaks)
    .handle('get_scan', () => new Promise(() => {}))
    .handle('get_fps_access', () => access())
    .handle('list_sessions', () => sessions)
    .handle('get_settings', () => stored);
});

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => {});
};
const section = () => document.querySelector('.proof-section') as HTMLElement;

// The summaries read as the game panel reads them, once for the proof and the bottleneck card.
function Proof({ onReverted }: { onReverted: () => void }) {
  const sessions = useQuery(api.listSessions);
  return <ProofSection game={game()} sessions={sessions} onReverted={onReverted} />;
}
function Bottleneck({ hz }: { hz: number | null }) {
  const sessions = useQuery(api.listSessions);
  return <BottleneckCard game="Counter-Strike 2" sessions={sessions.data} refreshHz={hz} />;
}

async function showProof(onReverted = vi.fn()) {
  renderWithProviders(<Proof onReverted={onReverted} />);
  await settle();
  return onReverted;
}

// Matches of Counter-Strike 2, newest first: a run after a change and the run before it.
let clock = 2_000_000_000;
const run = (n: number, avgFps: number, low1Fps: number, over: Partial<SessionSummary> = {}) =>
  Array.from({ length: n }, () => summary({ startedAt: (clock -= 3_600), fps: { seconds: 600, avgFps, low1Fps, stutters: 6 }, ...over }));

describe('ProofSection', () => {
  test('"Verificando…" while the access state loads', async () => {
    access = () => new Promise(() => {}) as never;
    await showProof();
    expect(section()).toHaveTextContent('Prova RealFPS medido nas suas partidasVerificando…');
  });

  test.each<[FpsAccess, string]>([
    ['unavailable', 'A medição de FPS não está disponível nesta versão.'],
    ['relogon', 'Falta só sair e entrar de novo na sua conta do Windows (ou reiniciar o PC) para a medição de FPS começar.'],
    ['ready', 'Jogue uma partida de pelo menos 1 minuto: o Quorvel mede o FPS sozinho. Dica: jogue uma vez antes de otimizar este jogo, para ter com o que comparar.'],
  ])('access %s', async (state, text) => {
    access = () => state;
    await showProof();
    expect(section()).toHaveTextContent(text);
  });

  test('access "setup": enabling shows the answer and reads the access again', async () => {
    let state: FpsAccess = 'setup';
    access = () => state;
    fake.handle('enable_fps_capture', () => {
      state = 'relogon';
      return 'Medição de FPS liberada. Saia e entre de novo na sua conta do Windows (ou reinicie o PC) para concluir.';
    });
    await showProof();
    expect(section()).toHaveTextContent(
      'Para medir o FPS, o Windows precisa liberar a leitura de desempenho uma única vez. A medição usa o PresentMon, da Intel: conta os quadros pelos eventos do próprio Windows, sem ler nem alterar nada do jogo (a mesma técnica de ferramentas de benchmark usadas com anti-cheat).',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Liberar medição de FPS' }));
    await settle();
    expect(toasts()).toEqual([
      'success: Medição de FPS liberada. Saia e entre de novo na sua conta do Windows (ou reinicie o PC) para concluir.',
    ]);
    expect(section()).toHaveTextContent('Falta só sair e entrar de novo');
  });

  test('a refused prompt is an error toast and the state stays', async () => {
    access = () => 'setup';
    fake.handle('enable_fps_capture', () => {
      throw 'Permissão de administrador negada.';
    });
    await showProof();
    fireEvent.click(screen.getByRole('button', { name: 'Liberar medição de FPS' }));
    await settle();
    expect(toasts()).toEqual(['error: Permissão de administrador negada.']);
    expect(screen.getByRole('button', { name: 'Liberar medição de FPS' })).toBeEnabled();
  });

  test('an unreadable access state goes on as ready; the session off asks to turn it on', async () => {
    access = () => {
      throw 'Falha interna: whoami.';
    };
    stored = settings({ autoBoost: false });
    sessions = run(2, 100, 80);
    await showProof();
    expect(section()).toHaveTextContent(
      'Ligue a Sessão de Jogo (na tela de Jogos): o Quorvel mede o FPS sozinho em cada partida.',
    );
  });

  test('one configuration so far: the figures measured before, waiting for a change', async () => {
    sessions = run(1, 118.6, 95.2);
    await showProof();
    expect(section()).toHaveTextContent(
      'Antes medido: 119 FPS em média, 95 FPS no 1% mais lento (1 partida). Agora aplique uma otimização e jogue de novo: o Quorvel compara sozinho.',
    );
  });

  test('better: the comparison, the sentence and the basis', async () => {
    sessions = [...run(2, 110, 90, { profileApplied: true }), ...run(2, 100, 80)];
    await showProof();
    expect(section().querySelector('.proof-compare')).toHaveTextContent('Antes100 FPSDepois110 FPS+10%');
    expect(section().querySelector('.proof-chip')).toHaveClass('proof-chip-good');
    expect(section().querySelector('.proof-detail')).toHaveTextContent(
      '1% mais lento: 80 → 90 FPS (+13%) · Engasgos por minuto: 0,6 → 0,6',
    );
    expect(section()).toHaveTextContent('Comprovado: o perfil do Quorvel para este jogo deixou o Counter-Strike 2 mais rápido.');
    expect(section()).toHaveTextContent('Com base em 2 partidas antes e 2 depois.');
    expect(screen.queryByRole('button', { name: 'Desfazer essa mudança' })).toBeNull();
  });

  test('same: within the noise band, named by the tweak names', async () => {
    sessions = [...run(1, 102, 80, { tweaks: ['game_mode'] }), ...run(1, 100, 80)];
    await showProof();
    expect(section()).toHaveTextContent(
      'Sem diferença clara depois de Modo de Jogo: ficou dentro da variação normal entre partidas (±5%). Jogue mais algumas para confirmar.',
    );
    expect(section()).toHaveTextContent('Com base em 1 partida antes e 1 depois.');
  });

  test('an average that fell by less than half a percent reads +0%, never -0%', async () => {
    // 99.7 against 100 FPS: -0.3 %, and the slowest 1 % -0.4 %.
    sessions = [...run(1, 99.7, 79.7, { tweaks: ['game_mode'] }), ...run(1, 100, 80)];
    await showProof();
    expect(section().querySelector('.proof-chip')).toHaveTextContent(/^\+0%$/);
    expect(section().querySelector('.proof-detail')).toHaveTextContent(/^1% mais lento: 80 → 80 FPS \(\+0%\)/);
  });

  test('worse after the profile: the sentence and a way back that reverts and reads again', async () => {
    sessions = [...run(2, 90, 70, { profileApplied: true }), ...run(2, 100, 80)];
    fake.handle('revert_game_optimization', () => null);
    const onReverted = await showProof();
    expect(section().querySelector('.proof-chip')).toHaveClass('proof-chip-bad');
    expect(section()).toHaveTextContent('Piorou: o FPS caiu depois de o perfil do Quorvel para este jogo. Neste PC, vale desfazer.');
    fireEvent.click(screen.getByRole('button', { name: 'Desfazer essa mudança' }));
    await settle();
    expect(fake.invocations().filter((i) => i.cmd === 'revert_game_optimization')).toEqual([
      { cmd: 'revert_game_optimization', args: { id: 'steam:730' } },
    ]);
    expect(toasts()).toEqual(['success: Desfeito. Na próxima partida o Quorvel mede de novo.']);
    expect(onReverted).toHaveBeenCalledTimes(1);
    expect(fake.invocations().filter((i) => i.cmd === 'list_sessions')).toHaveLength(2);
  });

  describe('undoing a change that added the profile and two tweaks', () => {
    beforeEach(() => {
      sessions = [...run(2, 90, 70, { profileApplied: true, tweaks: ['hags', 'game_mode', 'gone'] }), ...run(2, 100, 80)];
    });
    const undo = async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Desfazer essa mudança' }));
      await settle();
      return fake
        .invocations()
        .filter((i) => i.cmd === 'revert_game_optimization' || i.cmd === 'revert_tweak')
        .map((i) => `${i.cmd} ${String(i.args.id)}`);
    };

    test('the game first, then each tweak still applied, in order', async () => {
      tweaks = [tweak('game_mode', { name: 'Modo de Jogo', applied: true }), tweak('hags', { name: 'Agendamento de GPU', applied: false })];
      fake.handle('revert_game_optimization', () => null).handle('revert_tweak', ({ id }) => tweak(String(id)));
      const onReverted = await showProof();
      expect(await undo()).toEqual(['revert_game_optimization steam:730', 'revert_tweak game_mode']);
      expect(toasts()).toEqual(['info: Modo de Jogo: desfeito.', 'success: Desfeito. Na próxima partida o Quorvel mede de novo.']);
      expect(onReverted).toHaveBeenCalledTimes(1);
    });

    test('a failed game revert stops there', async () => {
      fake.handle('revert_game_optimization', () => {
        throw 'Feche o Counter-Strike 2 antes de desfazer.';
      });
      fake.handle('revert_tweak', ({ id }) => tweak(String(id)));
      const onReverted = await showProof();
      expect(await undo()).toEqual(['revert_game_optimization steam:730']);
      expect(toasts()).toEqual(['error: Feche o Counter-Strike 2 antes de desfazer.']);
      expect(onReverted).not.toHaveBeenCalled();
    });

    test('a failed tweak stops the rest and nothing claims it was undone', async () => {
      fake.handle('revert_game_optimization', () => null).handle('revert_tweak', () => {
        throw 'Permissão de administrador negada.';
      });
      const onReverted = await showProof();
      expect(await undo()).toEqual(['revert_game_optimization steam:730', 'revert_tweak hags']);
      expect(toasts()).toEqual(['error: Permissão de administrador negada.']);
      // The game's files did change: the panel reads its view again.
      expect(onReverted).toHaveBeenCalledTimes(1);
    });
  });

  test('worse after a Windows change the program did not make: no way back offered', async () => {
    sessions = [...run(2, 90, 70, { tweaks: [] }), ...run(2, 100, 80, { tweaks: ['game_mode'] })];
    await showProof();
    expect(section()).toHaveTextContent('Piorou: o FPS caiu depois de desfazer Modo de Jogo.');
    expect(screen.queryByRole('button', { name: 'Desfazer essa mudança' })).toBeNull();
  });

  test('a failed summary read gives no verdict: the text that asks for a match', async () => {
    fake.handle('list_sessions', () => {
      throw 'Falha interna: estado.';
    });
    await showProof();
    expect(section()).toHaveTextContent('Jogue uma partida de pelo menos 1 minuto');
  });
});

describe('BottleneckCard', () => {
  let page = '';
  function Where() {
    page = useNav().page;
    return null;
  }
  const showCard = async (hz: number | null = 144) => {
    renderWithProviders(
      <>
        <Bottleneck hz={hz} />
        <Where />
      </>,
    );
    await settle();
    return document.querySelector('.bottleneck-card') as HTMLElement | null;
  };

  test('nothing measured: no card', async () => {
    sessions = [summary({ fps: null }), summary({ game: 'Dota 2', avgGpu: 99 })];
    expect(await showCard()).toBeNull();
  });

  test('the video card: counts, title, help, and the way to the overclock page', async () => {
    sessions = [summary({ avgGpu: 97 }), summary({ avgGpu: 99 })];
    const card = (await showCard())!;
    expect(card.querySelector('.boxed-head')).toHaveTextContent('Detetive de gargalo2 partidas medidas · 120 FPS em média');
    expect(card.querySelector('.bottleneck-title')).toHaveTextContent('A placa de vídeo é o limite');
    expect(card.querySelector('.bottleneck-title')).toHaveClass('bottleneck-gpu');
    expect(card).toHaveTextContent('Ela ficou em 98% de uso, trabalhando no máximo. O processador ainda tinha folga.');
    expect(card).toHaveTextContent('O que ajuda:');
    expect(card.querySelectorAll('.bottleneck-helps li')).toHaveLength(3);
    expect(card).toHaveTextContent('Mexer na memória ou no processador pela BIOS quase não muda o FPS neste caso.');
    expect(screen.queryByRole('button', { name: 'Ver a aba BIOS' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Ver a aba Overclock' }));
    expect(page).toBe('overclock');
  });

  test.each<[string, Parameters<typeof summary>[0], string, string[]]>([
    ['the processor', { avgGpu: 50, fps: { avgFps: 130, low1Fps: 100 } }, '1 partida medida', ['Ver a aba BIOS']],
    ['both', { avgGpu: 80, gpuBusyShare: 0.5, fps: { avgFps: 130, low1Fps: 100 } }, '1 partida medida', ['Ver a aba BIOS', 'Ver a aba Overclock']],
    ['a cap', { avgGpu: 60, fps: { avgFps: 141, low1Fps: 130 } }, '1 partida medida', []],
  ])('%s', async (_name, over, measured, buttons) => {
    sessions = [summary(over)];
    const card = (await showCard())!;
    expect(card.querySelector('.boxed-head')).toHaveTextContent(measured);
    expect([...card.querySelectorAll('button')].map((b) => b.textContent)).toEqual(buttons);
  });

  test('a capped game says where its cap is, in the accent colour', async () => {
    sessions = [summary({ avgGpu: 60, fps: { avgFps: 139, low1Fps: 130 } })];
    const card = (await showCard())!;
    expect(card.querySelector('.bottleneck-title')).toHaveTextContent('Seu FPS está travado em ~141');
    expect(card.querySelector('.bottleneck-title')).toHaveClass('bottleneck-capped');
  });
});

describe('LatencyRecipeCard', () => {
  const showCard = async (ctx: LatencyContext | null, over: { vrr?: boolean; canWrite?: boolean } = {}) => {
    const onVrr = vi.fn();
    renderWithProviders(
      <LatencyRecipeCard
        latency={latencyHints({ capLaunch: '+fps_max {}' })}
        ctx={ctx}
        vrr={over.vrr ?? true}
        onVrr={onVrr}
        canWrite={over.canWrite ?? true}
      />,
    );
    await settle();
    return { card: document.querySelector('.latency-card') as HTMLElement, onVrr };
  };

  test('without a context yet: a placeholder', async () => {
    const { card } = await showCard(null);
    expect(card).toHaveTextContent('Receita de latênciamenos atraso entre o clique e a tela');
    expect(card.querySelector('.skeleton')).toBeInTheDocument();
  });

  test.each<[string, LatencyContext, string, string]>([
    ['a named monitor and an NVIDIA card', latencyContext(), 'LG ULTRAGEAR 27GL850 · 144 Hz · placa NVIDIA', 'detectado no seu monitor'],
    ['no name, an unknown maker', latencyContext({ monitor: '', gpuVendor: '', vrr: 'maybe' }), 'Seu monitor · 144 Hz', 'o monitor parece ter: confirme'],
    ['"Outro" as the maker, 0 Hz shown as received', latencyContext({ gpuVendor: 'Outro', refreshHz: 0, vrr: 'unknown' }), 'LG ULTRAGEAR 27GL850 · 0 Hz', 'não deu para confirmar pelo monitor'],
  ])('the monitor line: %s', async (_name, ctx, line, vrrText) => {
    const { card } = await showCard(ctx);
    expect(card.querySelector('.latency-monitor-name')?.textContent).toBe(line);
    expect(card.querySelector('.latency-vrr-label')).toHaveTextContent(`Tenho G-Sync/FreeSync${vrrText}`);
  });

  test('0 Hz: the steps reason with 60 Hz while the line shows what was received', async () => {
    const { card } = await showCard(latencyContext({ refreshHz: 0, gpuVendor: 'AMD' }));
    expect([...card.querySelectorAll('.recipe-step-title')].map((t) => t.textContent)).toEqual([
      'No AMD Software',
      'No jogo: V-Sync desligado',
      'Opção de inicialização: +fps_max 57',
    ]);
  });

  test('the switch and the label both change the choice', async () => {
    const { card, onVrr } = await showCard(latencyContext(), { vrr: true });
    fireEvent.click(screen.getByRole('switch', { name: 'Meu monitor tem G-Sync ou FreeSync' }));
    fireEvent.click(card.querySelector('.latency-vrr-label')!);
    expect(onVrr.mock.calls).toEqual([[false], [false]]);
  });

  test('an automatic step carries its chip; a launch option its copy button', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { card } = await showCard(latencyContext({ gpuVendor: 'AMD' }));
    fireEvent.click(screen.getByRole('button', { name: 'Copiar' }));
    await settle();
    expect(writeText).toHaveBeenCalledWith('+fps_max 141');
    expect(toasts()).toEqual(['success: Copiado. Cole nas opções de inicialização do jogo.']);
    expect(card.querySelector('.recipe-auto')).toBeNull();
  });

  test('the automatic cap step says the program does it', async () => {
    renderWithProviders(
      <LatencyRecipeCard latency={latencyHints({ capAuto: true })} ctx={latencyContext({ gpuVendor: 'AMD' })} vrr onVrr={() => {}} canWrite />,
    );
    await settle();
    expect(document.querySelector('.recipe-step:nth-child(3) .recipe-step-title')).toHaveTextContent(
      'Limite de FPS em 141 o Quorvel faz',
    );
  });
});
