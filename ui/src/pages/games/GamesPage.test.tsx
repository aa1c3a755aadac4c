import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { coverAddress } from '../../lib/covers';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import { imageOrigins } from '../../lib/deploy';
import type { GameInfo } from '../../lib/types';
import { game, optimization, settings, systemInfo } from '../../testing/fixtures';
import { renderWithProviders, toasts } from '../../testing/render';
import { coverHue, coverInitials, GameCover } from './GameCover';
import GamesPage, { launcherLabel } from './GamesPage';

const cdn = imageOrigins[0]!;

describe('covers', () => {
  test.each([
    ['Counter Strike 2', 'CS'],
    ['Counter-Strike 2', 'C2'],
    ['  Ōkami   HD ', 'ŌH'],
    ['Dota', 'D'],
    ['𝔊ame Pass', '𝔊P'],
    ['', ''],
  ])('the initials of %j are %j', (name, initials) => {
    expect(coverInitials(name)).toBe(initials);
  });

  test('a name always gets the same hue, from 140 to 199', () => {
    const names = ['Counter Strike 2', 'Dota 2', 'Ōkami HD', 'VALORANT', '', 'a'.repeat(500)];
    for (const name of names) {
      expect(coverHue(name)).toBe(coverHue(name));
      expect(coverHue(name)).toBeGreaterThanOrEqual(140);
      expect(coverHue(name)).toBeLessThanOrEqual(199);
    }
    // h = (7 × 31 + 97) mod 997 = 314; 140 + 314 mod 60 = 154
    expect(coverHue('a')).toBe(154);
  });

  test.each([
    ['a cover on the first image CDN', `${cdn}/steam/apps/730/header.jpg`, true, `${cdn}/steam/apps/730/header.jpg`],
    ['a cover on the second', `${imageOrigins[1]}/steam/apps/570/header.jpg`, true, `${imageOrigins[1]}/steam/apps/570/header.jpg`],
    ['offline', `${cdn}/steam/apps/730/header.jpg`, false, null],
    ['another origin, which the content policy refuses', 'https://cdn.example.com/header.jpg', true, null],
    ['plain http on the CDN host', cdn.replace('https:', 'http:') + '/x.jpg', true, null],
    ['no address', null, true, null],
    ['not an address', 'header.jpg', true, null],
  ])('%s', (_name, url, online, expected) => {
    expect(coverAddress(url, online)).toBe(expected);
  });

  test('the picture, lazily; a load error switches to the initials for good', () => {
    const { container } = renderWithProviders(
      <GameCover game={game({ name: 'Counter Strike 2', imageUrl: `${cdn}/steam/apps/730/header.jpg` })} />,
    );
    const img = container.querySelector('img')!;
    expect(img).toHaveAttribute('alt', '');
    expect(img).toHaveAttribute('loading', 'lazy');
    fireEvent.error(img);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.game-cover-initials')).toHaveTextContent('CS');
  });

  test.each([
    ['steam', 'Steam'],
    ['battlenet', 'Battle.net'],
    ['ea', 'EA app'],
    ['emulator', 'Emulador'],
    ['gog', 'Outro'],
  ])('launcher %s reads %s', (key, label) => {
    expect(launcherLabel(key)).toBe(label);
  });
});

describe('the games page', () => {
  let fake: FakeCarrier;
  let games: () => GameInfo[];

  beforeEach(() => {
    fake = new FakeCarrier();
    setBridge(fake);
    games = () => [
      game(),
      game({ id: 'epic:fn', name: 'Fortnite', launcher: 'epic', sizeBytes: null, hasProfile: true, canLaunch: true }),
      game({ id: 'quorvel:roblox', name: 'Roblox', launcher: 'other', sizeBytes: null, hasProfile: false, canLaunch: false }),
    ];
    fake
      .handle('get_system_info', () => systemInfo())
      .handle('get_metrics', () => new Promise(() => {}))
      .handle('list_tweaks', () => [])
      .handle('get_scan', () => new Promise(() => {}))
      .handle('list_games', () => games())
      .handle('list_game_drift', () => [])
      .handle('get_settings', () => settings({ autoBoost: false }))
      .handle('get_session', () => null)
      .handle('list_sessions', () => [])
      .handle('get_game_optimization', () => optimization())
      .handle('get_latency_context', () => ({ monitor: 'LG', refreshHz: 144, vrr: 'yes', gpuVendor: 'NVIDIA' }))
      .handle('get_fps_access', () => 'ready');
  });

  const settle = async () => {
    for (let i = 0; i < 5; i++) await act(async () => {});
  };
  const show = async () => {
    renderWithProviders(<GamesPage />);
    await settle();
  };
  const cards = () => [...document.querySelectorAll('.game-card')] as HTMLElement[];

  test('four placeholders while the list loads, then one card per game', async () => {
    let answer!: (list: GameInfo[]) => void;
    fake.handle('list_games', () => new Promise((resolve) => (answer = resolve)));
    renderWithProviders(<GamesPage />);
    await settle();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Jogos');
    expect(document.querySelectorAll('.games-grid .skeleton')).toHaveLength(4);
    await act(async () => answer(games()));
    expect(document.querySelectorAll('.skeleton')).toHaveLength(0);
    expect(cards()).toHaveLength(3);
  });

  test('a card: profile badge, cover, name, launcher, size, "Otimizar" and play only when it can launch', async () => {
    await show();
    const [cs2, fortnite, roblox] = cards() as [HTMLElement, HTMLElement, HTMLElement];
    const badge = within(cs2).getByText('Perfil Quorvel');
    expect(badge).toHaveAttribute('title', 'O Quorvel sabe otimizar as configurações deste jogo');
    expect(within(cs2).getByRole('heading')).toHaveAttribute('title', 'Counter-Strike 2');
    expect(cs2).toHaveTextContent('Steam');
    expect(cs2).toHaveTextContent('36 GB');
    expect(within(cs2).getByRole('button', { name: 'Jogar Counter-Strike 2' })).toBeInTheDocument();
    expect(fortnite).toHaveTextContent('Epic Games');
    expect(fortnite.querySelector('.game-size')).toBeNull();
    expect(within(roblox).queryByText('Perfil Quorvel')).toBeNull();
    expect(within(roblox).queryByRole('button', { name: /^Jogar/ })).toBeNull();
    expect(within(roblox).getByRole('button', { name: 'Otimizar' })).toBeInTheDocument();
    expect(roblox.querySelector('.game-cover-initials')).toHaveTextContent('R');
  });

  test('play launches the game and says so; a refusal is an error toast', async () => {
    fake.handle('launch_game', ({ id }) => {
      if (id === 'epic:fn') throw 'Não foi possível abrir o jogo.';
      return null;
    });
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Jogar Counter-Strike 2' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Jogar Fortnite' }));
    await settle();
    expect(fake.invocations().filter((i) => i.cmd === 'launch_game')).toEqual([
      { cmd: 'launch_game', args: { id: 'steam:730' } },
      { cmd: 'launch_game', args: { id: 'epic:fn' } },
    ]);
    expect(toasts()).toEqual(['info: Abrindo Counter-Strike 2…', 'error: Não foi possível abrir o jogo.']);
  });

  test.each([
    ['an empty list', () => []],
    [
      'a failed read',
      () => {
        throw 'O índice de jogos não está pronto.';
      },
    ],
  ])('%s shows the card that says how games are found', async (_name, answer) => {
    fake.handle('list_games', answer);
    await show();
    const empty = screen.getByText('Nenhum jogo encontrado').closest('.empty-state')!;
    expect(empty).toHaveTextContent(
      'O Quorvel procura jogos instalados pela Steam e pela Epic Games. Instale um jogo por um desses launchers e clique em "Procurar de novo".',
    );
  });

  test('"Procurar de novo" reads the list afresh; a failure keeps the shown list', async () => {
    await show();
    games = () => [game({ id: 'steam:570', name: 'Dota 2' })];
    fireEvent.click(screen.getByRole('button', { name: 'Procurar de novo' }));
    await settle();
    expect(fake.invocations().filter((i) => i.cmd === 'list_games').map((i) => i.args)).toEqual([
      { refresh: false },
      { refresh: true },
    ]);
    expect(cards().map((c) => c.querySelector('h2')?.textContent)).toEqual(['Dota 2']);

    fake.handle('list_games', () => {
      throw 'Falha interna: disco.';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Procurar de novo' }));
    await settle();
    expect(cards()).toHaveLength(1);
    expect(toasts()).toEqual(['error: Falha interna: disco.']);
  });

  test('"Otimizar" opens the panel; closing it reads the drift list again', async () => {
    await show();
    const drifts = () => fake.invocations().filter((i) => i.cmd === 'list_game_drift').length;
    const before = drifts();
    fireEvent.click(within(cards()[0]!).getByRole('button', { name: 'Otimizar' }));
    await settle();
    const panel = screen.getByRole('dialog');
    expect(within(panel).getByRole('heading', { name: 'Counter-Strike 2' })).toBeInTheDocument();
    expect(fake.invocations()).toContainEqual({ cmd: 'get_game_optimization', args: { id: 'steam:730' } });
    fireEvent.click(within(panel).getByRole('button', { name: 'Fechar' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(drifts()).toBe(before + 1);
  });

  test('Escape closes the panel', async () => {
    await show();
    fireEvent.click(within(cards()[1]!).getByRole('button', { name: 'Otimizar' }));
    await settle();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('covers load only online', async () => {
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    games = () => [game({ imageUrl: `${cdn}/steam/apps/730/header.jpg` })];
    await show();
    expect(document.querySelector('.game-card img')).toBeNull();
    expect(online).toHaveBeenCalled();
  });
});
