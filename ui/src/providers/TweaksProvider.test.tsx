import { act, fireEvent, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import type { TweakStatus } from '../lib/types';
import { deferred, tweak } from '../testing/fixtures';
import { renderWithProviders, toasts } from '../testing/render';
import { useTweaks, type Tweaks } from './TweaksProvider';

let fake: FakeCarrier;
let list: TweakStatus[];
let seen: Tweaks;

function Grab() {
  seen = useTweaks();
  return null;
}

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  list = [
    tweak('game_mode', { name: 'Modo de Jogo' }),
    tweak('hags', { name: 'Agendamento de GPU', requiresRestart: true }),
    tweak('mouse', { name: 'Precisão do mouse', recommended: false }),
  ];
  fake
    .handle('list_tweaks', () => list)
    .handle('get_scan', () => null)
    .handle('get_system_info', () => null)
    .handle('get_metrics', () => null)
    .handle('list_game_drift', () => []);
  fake.handle('apply_tweak', ({ id }) => ({ ...list.find((t) => t.id === id)!, applied: true, appliedByQuorvel: true }));
  fake.handle('revert_tweak', ({ id }) => ({ ...list.find((t) => t.id === id)!, applied: false, appliedByQuorvel: false }));
});
afterEach(() => {
  vi.useRealTimers();
});

const settle = () => act(async () => {});
const calls = (cmd: string) => fake.invocations().filter((i) => i.cmd === cmd);

async function start() {
  renderWithProviders(<Grab />);
  await settle();
  await settle();
}

describe('TweaksProvider', () => {
  test('loads the list once and derives the pending recommended tweaks', async () => {
    await start();
    expect(calls('list_tweaks')).toHaveLength(1);
    expect(seen.tweaks?.map((t) => t.id)).toEqual(['game_mode', 'hags', 'mouse']);
    expect(seen.pendingRecommended.map((t) => t.id)).toEqual(['game_mode', 'hags']);
  });

  test('a list that fails to load is an error toast, and the list stays as it was', async () => {
    fake.handle('list_tweaks', () => {
      throw 'O comando list_tweaks ainda não está disponível.';
    });
    await start();
    expect(seen.tweaks).toBeNull();
    expect(toasts()).toEqual(['error: O comando list_tweaks ainda não está disponível.']);
  });

  test.each([
    ['switching on', 'game_mode', true, 'success: Modo de Jogo: aplicado.'],
    ['switching on one that needs a restart', 'hags', true, 'success: Agendamento de GPU: aplicado. Reinicie o PC para ativar.'],
    ['switching off', 'game_mode', false, 'info: Modo de Jogo: desfeito.'],
  ])('%s replaces the tweak by its new status and says so', async (_name, id, on, toast) => {
    await start();
    const gate = deferred<void>();
    fake.handle(on ? 'apply_tweak' : 'revert_tweak', async ({ id: asked }) => {
      await gate.promise;
      return { ...list.find((t) => t.id === asked)!, applied: on };
    });
    let done: Promise<boolean> = Promise.resolve(false);
    act(() => {
      done = seen.toggle(seen.tweaks!.find((t) => t.id === id)!, on);
    });
    expect([...seen.busy]).toEqual([id]);
    await act(async () => {
      gate.resolve();
      expect(await done).toBe(true);
    });
    expect(seen.busy.size).toBe(0);
    expect(seen.tweaks?.find((t) => t.id === id)?.applied).toBe(on);
    expect(toasts()).toEqual([toast]);
  });

  test('a failed switch is an error toast with the native sentence, and the status stays', async () => {
    fake.handle('apply_tweak', () => {
      throw 'Permissão de administrador negada.';
    });
    await start();
    let done = true;
    await act(async () => {
      done = await seen.toggle(seen.tweaks![0]!, true);
    });
    expect(done).toBe(false);
    expect(toasts()).toEqual(['error: Permissão de administrador negada.']);
    expect(seen.tweaks![0]!.applied).toBe(false);
    expect(seen.busy.size).toBe(0);
  });

  test('applying the recommended set: one after the other, successes counted, each failure named', async () => {
    fake.handle('apply_tweak', ({ id }) => {
      if (id === 'hags') throw 'Permissão de administrador negada.';
      return { ...list.find((t) => t.id === id)!, applied: true, appliedByQuorvel: true };
    });
    await start();
    await act(() => seen.applyRecommended());
    expect(calls('apply_tweak').map((c) => c.args.id)).toEqual(['game_mode', 'hags']);
    expect(toasts()).toEqual([
      'success: 1 otimização aplicada.',
      'error: Agendamento de GPU: Permissão de administrador negada.',
    ]);
    expect(seen.bulkBusy).toBe(false);
    expect(seen.pendingRecommended.map((t) => t.id)).toEqual(['hags']);
  });

  test('two applied read "otimizações aplicadas"; with none pending, only the notice', async () => {
    await start();
    await act(() => seen.applyRecommended());
    expect(toasts()).toEqual(['success: 2 otimizações aplicadas.']);
    await act(() => seen.applyRecommended());
    expect(toasts().at(-1)).toBe('info: Todas as otimizações recomendadas já estão ativas.');
    expect(calls('apply_tweak')).toHaveLength(2);
  });

  test('while a bulk operation runs, switches and the other bulk actions do nothing', async () => {
    await start();
    const gate = deferred<void>();
    fake.handle('apply_tweak', async ({ id }) => {
      await gate.promise;
      return { ...list.find((t) => t.id === id)!, applied: true, appliedByQuorvel: true };
    });
    let bulk: Promise<void> = Promise.resolve();
    act(() => {
      bulk = seen.applyRecommended();
    });
    expect(seen.bulkBusy).toBe(true);
    await act(async () => {
      await seen.toggle(seen.tweaks!.find((t) => t.id === 'mouse')!, true);
      await seen.applyRecommended();
      await seen.revertAll();
    });
    expect(calls('apply_tweak').map((c) => c.args.id)).toEqual(['game_mode']);
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => {
      gate.resolve();
      await bulk;
    });
    expect(calls('apply_tweak').map((c) => c.args.id)).toEqual(['game_mode', 'hags']);
    expect(seen.bulkBusy).toBe(false);
  });

  test('undoing everything asks first; cancelled, nothing is called', async () => {
    list = list.map((t, i) => (i < 2 ? { ...t, applied: true, appliedByQuorvel: true } : t));
    await start();
    let result: Promise<void> = Promise.resolve();
    act(() => {
      result = seen.revertAll();
    });
    expect(screen.getByRole('dialog')).toHaveAccessibleName('Desfazer todas as otimizações?');
    expect(
      screen.getByText(
        'As 2 mudanças feitas pelo Quorvel voltam a ser como eram antes. Configurações que já estavam assim no seu PC não são alteradas.',
      ),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await act(() => result);
    expect(calls('revert_all_tweaks')).toHaveLength(0);
  });

  test.each([
    ['no errors', [], ['success: Tudo foi desfeito. O PC voltou às configurações anteriores.']],
    [
      'errors',
      ['Sem permissão para alterar SYSTEM\\x\\y', 'O Windows não aceitou a troca de DNS.'],
      ['error: Sem permissão para alterar SYSTEM\\x\\y', 'error: O Windows não aceitou a troca de DNS.'],
    ],
  ])('undoing everything, confirmed, with %s', async (_name, errors, shown) => {
    list = list.map((t) => ({ ...t, applied: true, appliedByQuorvel: true }));
    const after = list.map((t) => ({ ...t, applied: false, appliedByQuorvel: false }));
    fake.handle('revert_all_tweaks', () => ({ tweaks: after, errors }));
    await start();
    let result: Promise<void> = Promise.resolve();
    act(() => {
      result = seen.revertAll();
    });
    fireEvent.click(screen.getByRole('button', { name: 'Desfazer tudo' }));
    await act(() => result);
    expect(seen.tweaks).toEqual(after);
    expect(toasts()).toEqual(shown);
    expect(seen.bulkBusy).toBe(false);
  });

  test('nothing applied by the program: undoing everything only says so', async () => {
    list = [tweak('a', { applied: true, appliedByQuorvel: false })];
    await start();
    await act(() => seen.revertAll());
    expect(toasts()).toEqual(['info: Não há nada aplicado pelo Quorvel para desfazer.']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('outside its provider the hook fails with its sentence', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useTweaks())).toThrow('useTweaks fora do TweaksProvider');
  });
});
