import { act, fireEvent, render, within } from '@testing-library/react';
import { beforeEach, describe, expect, test } from 'vitest';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import type { GameDrift } from '../lib/types';
import { FeedbackProvider } from '../providers/FeedbackProvider';
import { toasts } from '../testing/render';
import { adjustCount, DriftBanners, joinLabels } from './DriftBanners';

describe('texts', () => {
  test.each([
    [[], ''],
    [['Sombras'], 'sombras'],
    [['Sombras', 'V-Sync'], 'sombras e v-sync'],
    [['Sombras', 'V-Sync', 'FPS máximo'], 'sombras, v-sync e mais 1'],
    [['A', 'B', 'C', 'D', 'E'], 'a, b e mais 3'],
  ])('joinLabels(%j) is "%s"', (labels, text) => {
    expect(joinLabels(labels)).toBe(text);
  });

  test.each([
    [1, '1 ajuste'],
    [0, '0 ajustes'],
    [2, '2 ajustes'],
  ])('adjustCount(%i) is "%s"', (n, text) => {
    expect(adjustCount(n)).toBe(text);
  });
});

describe('DriftBanners', () => {
  let fake: FakeCarrier;
  let drifts: GameDrift[];
  const drift = (gameId: string, game: string, over: Partial<GameDrift> = {}): GameDrift => ({
    gameId,
    game,
    labels: ['Sombras', 'V-Sync'],
    dismissed: false,
    ...over,
  });

  beforeEach(() => {
    fake = new FakeCarrier();
    setBridge(fake);
    drifts = [
      drift('steam:730', 'Counter-Strike 2'),
      drift('epic:fn', 'Fortnite', { dismissed: true }),
      drift('riot:val', 'VALORANT', { labels: ['Qualidade'] }),
      drift('steam:570', 'Dota 2'),
      drift('steam:1', 'Quarto jogo'),
    ];
    fake.handle('list_game_drift', () => drifts);
  });

  const settle = async () => {
    for (let i = 0; i < 3; i++) await act(async () => {});
  };
  const show = async () => {
    render(
      <FeedbackProvider>
        <DriftBanners />
      </FeedbackProvider>,
    );
    await settle();
  };
  const banners = () => [...document.querySelectorAll('.banner')] as HTMLElement[];

  test('the first three games not dismissed, each with its sentence', async () => {
    await show();
    expect(banners().map((b) => b.querySelector('.drift-text')?.textContent)).toEqual([
      'Counter-Strike 2 desfez 2 ajustes do Quorvel (sombras e v-sync). Isso costuma acontecer quando o jogo atualiza. Com o jogo fechado, reaplique com 1 clique.',
      'VALORANT desfez 1 ajuste do Quorvel (qualidade). Isso costuma acontecer quando o jogo atualiza. Com o jogo fechado, reaplique com 1 clique.',
      'Dota 2 desfez 2 ajustes do Quorvel (sombras e v-sync). Isso costuma acontecer quando o jogo atualiza. Com o jogo fechado, reaplique com 1 clique.',
    ]);
  });

  test('nothing to show, nothing at all', async () => {
    drifts = [];
    const { container } = render(<FeedbackProvider><DriftBanners /></FeedbackProvider>);
    await settle();
    expect(container.querySelector('.drift-banners')).toBeNull();
  });

  test('"Reaplicar" reapplies, says so and reads the list again', async () => {
    fake.handle('reapply_game_optimization', () => {
      drifts = drifts.slice(1);
      return 2;
    });
    await show();
    fireEvent.click(within(banners()[0]!).getByRole('button', { name: 'Reaplicar' }));
    await settle();
    expect(fake.invocations().filter((i) => i.cmd !== 'list_game_drift')).toEqual([
      { cmd: 'reapply_game_optimization', args: { id: 'steam:730' } },
    ]);
    expect(toasts()).toEqual(['success: Counter-Strike 2: ajustes do Quorvel de volta.']);
    expect(banners()).toHaveLength(3);
    expect(banners()[0]).toHaveTextContent(/^VALORANT/);
  });

  test('"Manter assim" dismisses and says so; a failure is an error toast', async () => {
    fake.handle('dismiss_game_drift', ({ id }) => {
      if (id === 'riot:val') throw 'Jogo não encontrado.';
      return null;
    });
    await show();
    fireEvent.click(within(banners()[0]!).getByRole('button', { name: 'Manter assim' }));
    await settle();
    fireEvent.click(within(banners()[1]!).getByRole('button', { name: 'Manter assim' }));
    await settle();
    expect(toasts()).toEqual([
      'info: Ok, o Quorvel não vai mais avisar sobre esses valores no Counter-Strike 2.',
      'error: Jogo não encontrado.',
    ]);
  });

  test('a "game-drift" event reads the list again', async () => {
    await show();
    const reads = () => fake.invocations().filter((i) => i.cmd === 'list_game_drift').length;
    const before = reads();
    await act(async () => fake.emit('game-drift', drift('steam:9', 'Outro')));
    await settle();
    expect(reads()).toBe(before + 1);
  });
});
