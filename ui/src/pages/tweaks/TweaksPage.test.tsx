import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, test } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { TweakStatus } from '../../lib/types';
import { deferred, tweak } from '../../testing/fixtures';
import { renderWithProviders, toasts } from '../../testing/render';
import { keysOf, wire } from '../../testing/wire';
import TweaksPage from './TweaksPage';

let fake: FakeCarrier;
let list: TweakStatus[];

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  list = [];
  fake
    .handle('list_tweaks', () => list)
    .handle('get_scan', () => new Promise(() => {}))
    .handle('get_system_info', () => new Promise(() => {}))
    .handle('get_metrics', () => new Promise(() => {}))
    .handle('apply_tweak', ({ id }) => ({ ...list.find((t) => t.id === id)!, applied: true, appliedByQuorvel: true }))
    .handle('revert_tweak', ({ id }) => ({ ...list.find((t) => t.id === id)!, applied: false, appliedByQuorvel: false }));
});

const settle = async () => {
  for (let i = 0; i < 4; i++) await act(async () => {});
};

async function show(tweaks: TweakStatus[]) {
  list = tweaks;
  renderWithProviders(<TweaksPage />);
  await settle();
}

const undoAll = () => screen.getByRole('button', { name: 'Desfazer tudo' });
const applyAll = () => screen.getByRole('button', { name: 'Aplicar recomendadas' });
const card = (name: string) => screen.getByRole('switch', { name }).closest('.tweak-card') as HTMLElement;
const sections = () =>
  [...document.querySelectorAll('.tweak-section')].map((s) => [
    s.querySelector('h2')?.textContent,
    [...s.querySelectorAll('.tweak-name > span:first-child')].map((n) => n.textContent),
  ]);
const invoked = () => fake.invocations().map((i) => [i.cmd, i.args] as const);
const tweakCalls = () => invoked().filter(([cmd]) => cmd.endsWith('_tweak'));

describe('the tweaks page on the default PC', () => {
  let defaultPc: TweakStatus[];
  beforeEach(() => {
    defaultPc = wire<TweakStatus[]>('list_tweaks');
  });

  test('the native records carry exactly the fields the page reads', () => {
    const fields = keysOf<TweakStatus>({
      id: true,
      name: true,
      description: true,
      category: true,
      impact: true,
      requiresAdmin: true,
      requiresRestart: true,
      recommended: true,
      applied: true,
      appliedByQuorvel: true,
      available: true,
      note: true,
    });
    expect(defaultPc).toHaveLength(11);
    for (const t of defaultPc) expect(Object.keys(t)).toEqual(fields);
  });

  test('eleven tweaks under their sections, in the native order; the bulk actions as the PC stands', async () => {
    await show(defaultPc);
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Otimizações');
    expect(screen.getByText(/^Ajustes do Windows que ajudam nos jogos\. Tudo pode ser desfeito/)).toBeInTheDocument();
    const shown = sections();
    expect(shown.map(([title]) => title)).toEqual(['Energia', 'Jogos', 'Gráficos', 'Mouse e teclado', 'Sistema', 'Rede']);
    expect(shown.flatMap(([, names]) => names)).toEqual(
      ['energia', 'jogos', 'graficos', 'entrada', 'sistema', 'rede'].flatMap((c) =>
        defaultPc.filter((t) => t.category === c).map((t) => t.name),
      ),
    );
    expect(screen.getAllByRole('switch')).toHaveLength(11);
    expect(screen.getAllByText('Recomendado')).toHaveLength(defaultPc.filter((t) => t.recommended).length);
    expect(undoAll()).toBeDisabled();
    expect(applyAll()).toBeEnabled();
    for (const t of defaultPc) {
      const sw = screen.getByRole('switch', { name: t.name });
      expect(sw).toHaveAttribute('aria-checked', String(t.applied));
      if (t.available) expect(sw).toBeEnabled();
      else expect(sw).toBeDisabled();
    }
  });
});

describe('a tweak card', () => {
  test.each([
    ['unavailable, whatever it says', { available: false, applied: true, appliedByQuorvel: true }, 'Indisponível neste PC'],
    ['off', { available: true, applied: false, appliedByQuorvel: false }, 'Desligado'],
    ['on by the program', { available: true, applied: true, appliedByQuorvel: true }, 'Aplicado pelo Quorvel'],
    ['on before the program', { available: true, applied: true, appliedByQuorvel: false }, 'Já estava ativo'],
  ])('%s: "%s"', async (_case, over, text) => {
    await show([tweak('t', { name: 'Ajuste', ...over })]);
    expect(card('Ajuste').querySelector('.tweak-state')).toHaveTextContent(new RegExp(`^${text}$`));
    expect(card('Ajuste').classList.contains('applied')).toBe(over.applied);
    expect(card('Ajuste').classList.contains('unavailable')).toBe(!over.available);
  });

  test.each([
    ['alto', false, false, 'Impacto alto'],
    ['medio', true, true, 'Impacto médio · pede administrador · precisa reiniciar'],
    ['baixo', false, true, 'Impacto baixo · precisa reiniciar'],
    ['baixo', true, false, 'Impacto baixo · pede administrador'],
  ] as const)('impact %s, admin %s, restart %s: "%s"', async (impact, requiresAdmin, requiresRestart, meta) => {
    await show([tweak('t', { name: 'Ajuste', impact, requiresAdmin, requiresRestart })]);
    expect(card('Ajuste').querySelector('.tweak-meta')).toHaveTextContent(new RegExp(`^${meta}$`));
  });

  test('an unavailable tweak keeps its switch disabled and shows its note; a note-less one shows none', async () => {
    await show([
      tweak('wifi', { name: 'Wi-Fi', category: 'rede', available: false, note: 'Nenhuma placa Wi-Fi conectada.' }),
      tweak('game', { name: 'Jogo' }),
    ]);
    expect(screen.getByRole('switch', { name: 'Wi-Fi' })).toBeDisabled();
    expect(card('Wi-Fi')).toHaveTextContent('Nenhuma placa Wi-Fi conectada.');
    expect(card('Jogo').querySelector('.tweak-note')).toBeNull();
    fireEvent.click(screen.getByRole('switch', { name: 'Wi-Fi' }));
    await settle();
    expect(tweakCalls()).toEqual([]);
  });

  test('a tweak of a category the page does not know is not shown, and empty sections have no title', async () => {
    await show([tweak('a', { name: 'Conhecido', category: 'sistema' }), tweak('b', { name: 'Estranho', category: 'outra' as never })]);
    expect(sections()).toEqual([['Sistema', ['Conhecido']]]);
    expect(screen.queryByText('Estranho')).toBeNull();
  });
});

describe('switching', () => {
  test('on applies, off reverts; the card and "Desfazer tudo" follow the answers', async () => {
    await show([tweak('game_mode', { name: 'Modo de Jogo' }), tweak('mouse', { name: 'Mouse', category: 'entrada' })]);
    fake.requests.length = 0;
    fireEvent.click(screen.getByRole('switch', { name: 'Modo de Jogo' }));
    await settle();
    expect(screen.getByRole('switch', { name: 'Modo de Jogo' })).toHaveAttribute('aria-checked', 'true');
    expect(card('Modo de Jogo')).toHaveTextContent('Aplicado pelo Quorvel');
    expect(undoAll()).toBeEnabled();
    fireEvent.click(screen.getByRole('switch', { name: 'Modo de Jogo' }));
    await settle();
    expect(invoked()).toEqual([
      ['apply_tweak', { id: 'game_mode' }],
      ['revert_tweak', { id: 'game_mode' }],
    ]);
    expect(card('Modo de Jogo')).toHaveTextContent('Desligado');
    expect(undoAll()).toBeDisabled();
    expect(toasts()).toEqual(['success: Modo de Jogo: aplicado.', 'info: Modo de Jogo: desfeito.']);
  });

  test('one that was already on before the program can be switched off, and does not count for "Desfazer tudo"', async () => {
    await show([tweak('game_mode', { name: 'Modo de Jogo', applied: true, appliedByQuorvel: false })]);
    expect(undoAll()).toBeDisabled();
    expect(applyAll()).toBeDisabled();
    fireEvent.click(screen.getByRole('switch', { name: 'Modo de Jogo' }));
    await settle();
    expect(tweakCalls()).toEqual([['revert_tweak', { id: 'game_mode' }]]);
  });

  test('while one switch works it spins and waits; the others stay free; a refusal leaves it where it was', async () => {
    const answer = deferred<TweakStatus>();
    fake.handle('apply_tweak', () => answer.promise);
    await show([tweak('hags', { name: 'GPU', requiresAdmin: true }), tweak('game_mode', { name: 'Modo de Jogo' })]);
    fireEvent.click(screen.getByRole('switch', { name: 'GPU' }));
    await settle();
    expect(screen.getByRole('switch', { name: 'GPU' })).toBeDisabled();
    expect(screen.getByRole('switch', { name: 'GPU' })).toHaveAttribute('aria-busy', 'true');
    expect(screen.getByRole('switch', { name: 'Modo de Jogo' })).toBeEnabled();
    await act(async () => answer.reject('Permissão de administrador negada.'));
    await settle();
    expect(screen.getByRole('switch', { name: 'GPU' })).toHaveAttribute('aria-checked', 'false');
    expect(screen.getByRole('switch', { name: 'GPU' })).toBeEnabled();
    expect(card('GPU')).toHaveTextContent('Desligado');
    expect(toasts()).toEqual(['error: Permissão de administrador negada.']);
  });
});

describe('the bulk actions', () => {
  const three = () => [
    tweak('a', { name: 'A' }),
    tweak('b', { name: 'B', applied: true, appliedByQuorvel: true }),
    tweak('c', { name: 'C', recommended: false }),
  ];

  const everyControl = () => [...screen.getAllByRole('switch'), undoAll(), applyAll()];

  test('while the recommended set is applied, every switch and both buttons wait', async () => {
    const answer = deferred<TweakStatus>();
    fake.handle('apply_tweak', () => answer.promise);
    await show(three());
    expect(everyControl().map((c) => (c as HTMLButtonElement).disabled)).toEqual([false, false, false, false, false]);
    fireEvent.click(applyAll());
    await settle();
    expect(everyControl().every((c) => (c as HTMLButtonElement).disabled)).toBe(true);
    expect(applyAll()).toHaveAttribute('aria-busy', 'true');
    // A click on a waiting switch does nothing.
    fireEvent.click(screen.getByRole('switch', { name: 'C' }));
    await act(async () => answer.resolve({ ...list[0]!, applied: true, appliedByQuorvel: true }));
    await settle();
    expect(tweakCalls()).toEqual([['apply_tweak', { id: 'a' }]]);
    expect(screen.getAllByRole('switch').map((s) => (s as HTMLButtonElement).disabled)).toEqual([false, false, false]);
    expect(undoAll()).toBeEnabled();
    expect(applyAll()).toBeDisabled(); // nothing recommended is pending any more
    expect(toasts()).toEqual(['success: 1 otimização aplicada.']);
  });

  test('"Desfazer tudo" asks first; confirmed, everything waits until the native side answers', async () => {
    const answer = deferred<{ tweaks: TweakStatus[]; errors: string[] }>();
    fake.handle('revert_all_tweaks', () => answer.promise);
    await show(three());
    fireEvent.click(undoAll());
    await settle();
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByRole('heading')).toHaveTextContent('Desfazer todas as otimizações?');
    expect(dialog).toHaveTextContent(/^Desfazer todas as otimizações\?As 1 mudanças feitas pelo Quorvel voltam/);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Desfazer tudo' }));
    await settle();
    expect(everyControl().every((c) => (c as HTMLButtonElement).disabled)).toBe(true);
    await act(async () => answer.resolve({ tweaks: three().map((t) => ({ ...t, applied: false, appliedByQuorvel: false })), errors: [] }));
    await settle();
    expect(undoAll()).toBeDisabled();
    expect(screen.getAllByRole('switch').map((s) => s.getAttribute('aria-checked'))).toEqual(['false', 'false', 'false']);
    expect(toasts()).toEqual(['success: Tudo foi desfeito. O PC voltou às configurações anteriores.']);
  });

  test('before the list arrives: three placeholders, and neither action can run', async () => {
    fake.handle('list_tweaks', () => new Promise(() => {}));
    renderWithProviders(<TweaksPage />);
    await settle();
    const placeholders = [...document.querySelectorAll<HTMLElement>('.tweak-skeletons .skeleton')];
    expect(placeholders.map((p) => p.style.height)).toEqual(['96px', '96px', '96px']);
    expect(undoAll()).toBeDisabled();
    expect(applyAll()).toBeDisabled();
    expect(screen.queryAllByRole('switch')).toEqual([]);
  });
});
