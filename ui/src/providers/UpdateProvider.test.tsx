import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { UpdateBar } from '../app/UpdateBar';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import { AbsentCarrier } from '../lib/bridge/carriers';
import { renderWithProviders, toasts } from '../testing/render';
import { CHECK_EVERY_MS, FIRST_CHECK_MS, useUpdates, type Updates } from './UpdateProvider';

let fake: FakeCarrier;
let seen: Updates;
/** install_update's progress channel while it runs, and how it will end. */
let progress: ((m: number) => void) | null;
let finish: (answer: boolean | string) => void;

function Grab() {
  seen = useUpdates();
  return null;
}

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  fake
    .handle('get_system_info', () => null)
    .handle('get_metrics', () => null)
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => null)
    .handle('list_game_drift', () => [])
    .handle('get_session', () => null)
    .handle('install_update', (args) => {
      const channel = (args.progress as { $channel: number }).$channel;
      progress = (m) => fake.sendOnChannel(channel, m);
      return new Promise((resolve, reject) => {
        finish = (answer) => (typeof answer === 'string' ? reject(answer) : resolve(answer));
      });
    });
  fake.update = { version: '0.9.2', notes: 'Correções.' };
  progress = null;
});
afterEach(() => {
  vi.useRealTimers();
});

const settle = async () => {
  for (let i = 0; i < 4; i++) await act(async () => {});
};
const checks = () => fake.requests.filter((r) => r.kind === 'updater');
const bar = () => document.querySelector('.update-bar');

async function start() {
  renderWithProviders(
    <>
      <Grab />
      <UpdateBar />
    </>,
  );
  await settle();
}

describe('the automatic checks', () => {
  test('none in the first 20 s; one at 20 s; the next 6 hours after the start, not after the first check', async () => {
    vi.useFakeTimers();
    await start();
    await act(async () => vi.advanceTimersByTime(FIRST_CHECK_MS - 1));
    expect(checks()).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    await settle();
    expect(checks()).toEqual([{ kind: 'updater', op: 'check', timeoutMs: 20_000 }]);
    expect(seen.available).toEqual({ version: '0.9.2', notes: 'Correções.' });
    await act(async () => vi.advanceTimersByTime(CHECK_EVERY_MS - FIRST_CHECK_MS - 1));
    expect(checks()).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(checks()).toHaveLength(2);
  });

  test('a failed automatic check says nothing and changes nothing', async () => {
    vi.useFakeTimers();
    fake.update = { fails: 'sem rede' };
    await start();
    await act(async () => vi.advanceTimersByTime(FIRST_CHECK_MS));
    await settle();
    expect(seen.lastCheck).toBeNull();
    expect(toasts()).toEqual([]);
  });

  test('outside the desktop shell nothing is checked', async () => {
    setBridge(new AbsentCarrier());
    vi.useFakeTimers();
    await start();
    await act(async () => vi.advanceTimersByTime(CHECK_EVERY_MS));
    expect(await act(() => seen.checkNow())).toBe(false);
    expect(seen.lastCheck).toBeNull();
  });
});

describe('checking by hand', () => {
  test('answers what it found and when', async () => {
    await start();
    fake.update = null;
    expect(await act(() => seen.checkNow())).toBe(false);
    expect(seen.available).toBeNull();
    expect(seen.lastCheck).not.toBeNull();
    fake.update = { version: '0.9.3', notes: '' };
    expect(await act(() => seen.checkNow())).toBe(true);
    expect(seen.available).toEqual({ version: '0.9.3', notes: '' });
  });

  test('a failed check rejects and keeps what was known', async () => {
    await start();
    await act(() => seen.checkNow());
    const known = { available: seen.available, lastCheck: seen.lastCheck };
    fake.update = { fails: 'sem rede' };
    await expect(act(() => seen.checkNow())).rejects.toBe('sem rede');
    expect({ available: seen.available, lastCheck: seen.lastCheck }).toEqual(known);
    expect(seen.checking).toBe(false);
  });
});

describe('the update bar and the installation', () => {
  async function offered() {
    await start();
    await act(() => seen.checkNow());
    await settle();
  }

  test('offers the version; "Atualizar" downloads with progress, then restarts the application', async () => {
    await offered();
    expect(bar()?.textContent).toContain('Versão 0.9.2 disponível');
    expect(bar()?.textContent).toContain('Leva menos de um minuto. O Quorvel fecha e abre de novo sozinho.');
    fireEvent.click(screen.getByRole('button', { name: 'Atualizar' }));
    await settle();
    expect(bar()?.textContent).toContain('Baixando… 0%');
    for (const [message, shown] of [
      [-1, 'Baixando… 0%'],
      [0.456, 'Baixando… 46%'],
      [1, 'Baixando… 100%'],
    ] as const) {
      await act(async () => progress?.(message));
      expect(bar()?.textContent).toContain(shown);
    }
    expect(screen.queryByRole('button', { name: 'Atualizar' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Lembrar depois' })).toBeNull();
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '100');
    finish(true);
    await settle();
    expect(fake.requests.filter((r) => r.kind === 'app')).toEqual([{ kind: 'app', op: 'restart' }]);
  });

  test('with a game session running the installation is refused and the bar stays, its button enabled', async () => {
    fake.handle('get_session', () => ({ game: 'Valorant', startedAt: 1, frozen: [], efficiency: 0, wifiMatch: false }));
    await offered();
    fireEvent.click(screen.getByRole('button', { name: 'Atualizar' }));
    await settle();
    expect(toasts()).toEqual(['error: Feche o Valorant antes de atualizar: a Sessão de Jogo está ativa.']);
    expect(fake.invocations().some((i) => i.cmd === 'install_update')).toBe(false);
    expect(screen.getByRole('button', { name: 'Atualizar' })).toBeEnabled();
  });

  test('install_update answering false (nothing to install any more) removes the bar', async () => {
    await offered();
    fireEvent.click(screen.getByRole('button', { name: 'Atualizar' }));
    await settle();
    finish(false);
    await settle();
    expect(bar()).toBeNull();
    expect(seen.progress).toBeNull();
  });

  test('a failed installation is an error toast, and the offer comes back', async () => {
    await offered();
    fireEvent.click(screen.getByRole('button', { name: 'Atualizar' }));
    await settle();
    finish('Não foi possível instalar a atualização: assinatura inválida');
    await settle();
    expect(toasts()).toEqual(['error: Não foi possível instalar a atualização: assinatura inválida']);
    expect(screen.getByRole('button', { name: 'Atualizar' })).toBeEnabled();
  });

  test('"Lembrar depois" hides the bar for good, even when a later check finds the update again', async () => {
    await offered();
    fireEvent.click(screen.getByRole('button', { name: 'Lembrar depois' }));
    expect(bar()).toBeNull();
    await act(() => seen.checkNow());
    await settle();
    expect(bar()).toBeNull();
    expect(seen.available).not.toBeNull();
  });
});
