import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, test } from 'vitest';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import type { ActiveSession, GameDrift, SessionSummary } from '../lib/types';
import { useNav } from '../providers/NavProvider';
import { usePrefs } from '../providers/PrefsProvider';
import { finding, report, sample, systemInfo, tweak } from '../testing/fixtures';
import { renderWithProviders, toasts } from '../testing/render';
import { App } from './App';
import { AppShell, driftText, sessionEndedText, sessionStartedText } from './AppShell';
import { navGroups } from './pages';
import { UserCard } from './Sidebar';

let fake: FakeCarrier;

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => sample())
    .handle('list_tweaks', () => [tweak('a'), tweak('b'), tweak('c', { applied: true })])
    .handle('get_scan', () =>
      report([
        finding('x', { severity: 'critical' }),
        finding('y', { severity: 'critical' }),
        finding('z', { severity: 'warning' }),
      ]),
    )
    .handle('list_game_drift', () => []);
});

const settle = async () => {
  for (let i = 0; i < 4; i++) await act(async () => {});
};

async function boot(hash = '') {
  window.history.replaceState(null, '', `/${hash}`);
  render(<App />);
  await settle();
}

const nav = () => screen.getByRole('navigation', { name: 'Páginas' });
const item = (label: string) => within(nav()).getByRole('button', { name: new RegExp(`^${label}`) });

describe('the sidebar', () => {
  test('every page in its group order, each with its tour marker; report, settings and the user at the foot', async () => {
    await boot();
    const buttons = within(nav()).getAllByRole('button');
    expect(buttons.map((b) => b.getAttribute('data-tour'))).toEqual([
      'dashboard',
      'diagnostics',
      'tweaks',
      'games',
      'bios',
      'overclock',
      'processes',
      'startup',
      'cleanup',
      'ping',
      'report',
      'settings',
      null,
    ]);
    expect(navGroups.map((g) => g.map((e) => e.label))).toEqual([
      ['Início', 'Diagnóstico', 'Otimizações', 'Jogos'],
      ['BIOS', 'Overclock'],
      ['Processos', 'Inicialização', 'Limpeza', 'Ping Boost'],
    ]);
    expect(item('Configurações')).toBeInTheDocument();
  });

  test('the current page is marked; a click navigates without adding history', async () => {
    await boot();
    const length = window.history.length;
    expect(item('Início')).toHaveAttribute('aria-current', 'page');
    fireEvent.click(item('Limpeza'));
    expect(item('Limpeza')).toHaveAttribute('aria-current', 'page');
    expect(item('Início')).not.toHaveAttribute('aria-current');
    expect(window.location.hash).toBe('#cleanup');
    expect(window.history.length).toBe(length);
    expect(await screen.findByRole('heading', { level: 1, name: 'Limpeza' })).toBeInTheDocument();
  });

  test('badges: pending recommended tweaks and critical findings; none at 0', async () => {
    await boot();
    expect(item('Otimizações')).toHaveTextContent(/^Otimizações2$/);
    expect(item('Diagnóstico')).toHaveTextContent(/^Diagnóstico2$/);
    expect(item('Jogos')).toHaveTextContent(/^Jogos$/);
  });

  test('the badges disappear at 0', async () => {
    fake.handle('list_tweaks', () => [tweak('a', { applied: true }), tweak('b', { available: false })]);
    fake.handle('get_scan', () => report([finding('z', { severity: 'warning' })]));
    await boot();
    expect(nav().querySelectorAll('.nav-count')).toHaveLength(0);
  });

  test('the page and section come from the fragment when the app starts', async () => {
    await boot('#tweaks/x');
    expect(item('Otimizações')).toHaveAttribute('aria-current', 'page');
    expect(await screen.findByRole('heading', { level: 1, name: 'Otimizações' })).toBeInTheDocument();
  });

  test('the signed-in user at the foot, below the report entry and the settings', async () => {
    await boot();
    const foot = nav().querySelector('.sidebar-foot') as HTMLElement;
    expect(within(foot).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Relatar problema',
      'Configurações',
      'ASAna Souza',
    ]);
    expect(within(foot).getByTitle('Sua conta e configurações')).toBeInTheDocument();
  });
});

describe('the user card', () => {
  test('initials and name; a click opens the account section of the settings', async () => {
    let seen: ReturnType<typeof useNav> | null = null;
    function Where() {
      seen = useNav();
      return null;
    }
    renderWithProviders(
      <>
        <UserCard user={{ name: 'Ana Beatriz Souza' }} />
        <Where />
      </>,
    );
    const card = screen.getByTitle('Sua conta e configurações');
    expect(card).toHaveTextContent('ABAna Beatriz Souza');
    fireEvent.click(card);
    expect(seen).toMatchObject({ page: 'settings', section: 'account' });
    expect(window.location.hash).toBe('#settings/account');
  });
});

describe('native events in the shell', () => {
  const session = (over: Partial<ActiveSession>): ActiveSession => ({
    game: 'Counter-Strike 2',
    startedAt: 1_797_522_000,
    frozen: [],
    efficiency: 0,
    wifiMatch: false,
    ...over,
  });

  test.each([
    ['nothing frozen or slowed', session({}), 'Sessão de Jogo ativa: Counter-Strike 2.'],
    [
      'three frozen, two slowed',
      session({ frozen: ['a.exe', 'b.exe', 'c.exe'], efficiency: 2 }),
      'Sessão de Jogo ativa: Counter-Strike 2 (3 apps congelados, 2 no Modo Eficiência).',
    ],
    ['only slowed', session({ efficiency: 1 }), 'Sessão de Jogo ativa: Counter-Strike 2 (1 no Modo Eficiência).'],
  ])('session start, %s', (_name, s, text) => {
    expect(sessionStartedText(s)).toBe(text);
  });

  test.each([
    [89, 'Valorant fechado após 1 min. Tudo voltou ao normal.'],
    [29, 'Valorant fechado após 0 min. Tudo voltou ao normal.'],
    // 1.67 min: rounded, not cut down to 1.
    [100, 'Valorant fechado após 2 min. Tudo voltou ao normal.'],
  ])('a session of %i s ends with "%s"', (durationSecs, text) => {
    expect(sessionEndedText({ game: 'Valorant', durationSecs } as SessionSummary)).toBe(text);
  });

  test.each([
    [['Qualidade'], 'Fortnite desfez 1 ajuste do Quorvel (provavelmente uma atualização do jogo).'],
    [['a', 'b'], 'Fortnite desfez 2 ajustes do Quorvel (provavelmente uma atualização do jogo).'],
  ])('drift of %j', (labels, text) => {
    expect(driftText({ gameId: 'epic:fn', game: 'Fortnite', labels, dismissed: false })).toBe(text);
  });

  test('toasts for sessions while the preference is on', async () => {
    await boot();
    await act(async () => fake.emit('session-started', session({})));
    await act(async () => fake.emit('session-ended', { game: 'Counter-Strike 2', durationSecs: 600 }));
    expect(toasts().slice(-2)).toEqual([
      'success: Sessão de Jogo ativa: Counter-Strike 2.',
      'info: Counter-Strike 2 fechado após 10 min. Tudo voltou ao normal.',
    ]);
    expect(fake.listenerCount('session-started')).toBe(1);
  });

  test('with session toasts off, no session listener at all', async () => {
    localStorage.setItem('quorvel.prefs', JSON.stringify({ sessionToasts: false }));
    await boot();
    expect(fake.listenerCount('session-started')).toBe(0);
    expect(fake.listenerCount('session-ended')).toBe(0);
    expect(fake.listenerCount('game-drift')).toBeGreaterThan(0);
  });

  test('switching session toasts off removes both listeners, and on adds them again', async () => {
    let setPrefs: ReturnType<typeof usePrefs>['setPrefs'] = () => {};
    function Switch() {
      setPrefs = usePrefs().setPrefs;
      return null;
    }
    renderWithProviders(
      <>
        <AppShell />
        <Switch />
      </>,
    );
    await settle();
    const counts = () => [fake.listenerCount('session-started'), fake.listenerCount('session-ended')];
    expect(counts()).toEqual([1, 1]);
    act(() => setPrefs({ sessionToasts: false }));
    await settle();
    expect(counts()).toEqual([0, 0]);
    act(() => setPrefs({ sessionToasts: true }));
    await settle();
    expect(counts()).toEqual([1, 1]);
  });

  test('a drift toast offers "Reaplicar", which reapplies and says so', async () => {
    fake.handle('reapply_game_optimization', () => 3);
    await boot();
    const drift: GameDrift = { gameId: 'steam:730', game: 'Counter-Strike 2', labels: ['Sombras'], dismissed: false };
    await act(async () => fake.emit('game-drift', drift));
    expect(toasts()).toContain('info: Counter-Strike 2 desfez 1 ajuste do Quorvel (provavelmente uma atualização do jogo).');
    const toast = screen.getByText(/desfez 1 ajuste do Quorvel \(provavelmente/).closest('.toast') as HTMLElement;
    fireEvent.click(within(toast).getByRole('button', { name: 'Reaplicar' }));
    await settle();
    expect(fake.invocations().filter((i) => i.cmd === 'reapply_game_optimization')).toEqual([
      { cmd: 'reapply_game_optimization', args: { id: 'steam:730' } },
    ]);
    expect(toasts()).toContain('success: Counter-Strike 2: ajustes do Quorvel de volta.');
  });
});

describe('pages', () => {
  test('a page other than the first is loaded when first opened, inside the shell', async () => {
    await boot('#tweaks');
    expect(await screen.findByRole('heading', { level: 1, name: 'Otimizações' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Aplicar recomendadas' })).toBeInTheDocument();
    expect(nav()).toBeInTheDocument();
  });

  test('the app starts with no native call before the gate opens it, then reads its data once', async () => {
    await boot();
    const counts = (cmd: string) => fake.invocations().filter((i) => i.cmd === cmd).length;
    expect(['get_system_info', 'get_metrics', 'list_tweaks', 'get_scan', 'list_game_drift'].map(counts)).toEqual([
      1, 1, 1, 1, 1,
    ]);
  });
});
