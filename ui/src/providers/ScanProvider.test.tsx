import { act, fireEvent, renderHook, screen } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import type { FindingFix, ScanReport } from '../lib/types';
import { deferred, finding, report, tweak } from '../testing/fixtures';
import { renderWithProviders, toasts } from '../testing/render';
import { useNav, type Nav } from './NavProvider';
import { useScan, type Scan } from './ScanProvider';

let fake: FakeCarrier;
let scans: ReturnType<typeof deferred<ScanReport>>[];
let seen: Scan;
let nav: Nav;

function Grab() {
  seen = useScan();
  nav = useNav();
  return null;
}

const DISPLAY = '\\\\.\\DISPLAY1';

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  scans = [];
  fake
    .handle('get_system_info', () => null)
    .handle('get_metrics', () => null)
    .handle('list_tweaks', () => [tweak('game_mode', { name: 'Modo de Jogo' })])
    .handle('apply_tweak', () => tweak('game_mode', { name: 'Modo de Jogo', applied: true }))
    .handle('get_scan', () => {
      const d = deferred<ScanReport>();
      scans.push(d);
      return d.promise;
    });
});

const settle = () => act(async () => {});
const calls = (cmd: string) => fake.invocations().filter((i) => i.cmd === cmd);
const cmds = () => fake.invocations().map((i) => i.cmd);

async function start(first: ScanReport = report([])) {
  renderWithProviders(<Grab />);
  await settle();
  await act(async () => scans[0]?.resolve(first));
}

describe('the check-up', () => {
  test('starts with the cached report (one call, strict mode included), scanning until it answers', async () => {
    renderWithProviders(<Grab />);
    await settle();
    expect(seen).toMatchObject({ report: null, scanning: true, fixing: null });
    expect(calls('get_scan').map((c) => c.args)).toEqual([{ refresh: false }]);
    const first = report([finding('a')]);
    await act(async () => scans[0]?.resolve(first));
    expect(seen.report).toBe(first);
    expect(seen.scanning).toBe(false);
  });

  test('a failed scan is an error toast and keeps the previous report', async () => {
    const first = report([finding('a')]);
    await start(first);
    let again: Promise<void> = Promise.resolve();
    act(() => {
      again = seen.rescan();
    });
    expect(calls('get_scan').at(-1)?.args).toEqual({ refresh: true });
    expect(seen.scanning).toBe(true);
    await act(async () => {
      scans[1]?.reject('O comando get_scan ainda não está disponível.');
      await again;
    });
    expect(seen.report).toBe(first);
    expect(seen.scanning).toBe(false);
    expect(toasts()).toEqual(['error: O comando get_scan ainda não está disponível.']);
  });

  test.each([
    ['the newer answers last', [1, 2]],
    ['the newer answers first', [2, 1]],
  ])('only the newest scan counts (%s), and the spinner follows it', async (_name, order) => {
    await start();
    act(() => {
      void seen.rescan();
      void seen.rescan();
    });
    const answers = [report([], { score: 10 }), report([], { score: 20 })];
    let newestDone = false;
    for (const i of order) {
      await act(async () => scans[i]?.resolve(answers[i - 1]!));
      newestDone ||= i === 2;
      expect(seen.scanning).toBe(!newestDone);
    }
    expect(seen.report?.score).toBe(20);
  });

  test('an older scan that fails after a newer one started shows nothing', async () => {
    await start();
    act(() => {
      void seen.rescan();
      void seen.rescan();
    });
    await act(async () => scans[1]?.reject('Falha interna: antiga'));
    expect(toasts()).toEqual([]);
    expect(seen.scanning).toBe(true);
  });

  test('outside its provider the hook fails with its sentence', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useScan())).toThrow('useScan fora do ScanProvider');
  });
});

describe('fixes', () => {
  const withFix = (fix: FindingFix | null) => finding('f1', { severity: 'critical', fix });

  /** Runs the fix to its end, answering the rescan it may start. */
  async function runFix(fix: FindingFix | null) {
    const f = withFix(fix);
    await start(report([f]));
    fake.requests.length = 0;
    let done: Promise<void> = Promise.resolve();
    act(() => {
      done = seen.fix(f);
    });
    for (let i = 0; i < 5; i++) await settle();
    await act(async () => {
      scans.at(-1)?.resolve(report([]));
      await done;
    });
    return f;
  }

  test('a page fix opens the page, and nothing else', async () => {
    await runFix({ kind: 'page', target: 'processes', label: 'Ver processos' });
    expect(nav.page).toBe('processes');
    expect(window.location.hash).toBe('#processes');
    expect(cmds()).toEqual([]);
  });

  test('a page fix whose target is no page does nothing', async () => {
    await runFix({ kind: 'page', target: 'bios-setup', label: 'Abrir' });
    expect(nav.page).toBe('dashboard');
    expect(cmds()).toEqual([]);
  });

  test('no fix at all does nothing', async () => {
    await runFix(null);
    expect(cmds()).toEqual([]);
  });

  test('an open fix opens the address and does not scan again', async () => {
    fake.handle('open_external', () => null);
    await runFix({ kind: 'open', target: 'ms-settings:display', label: 'Abrir configurações' });
    expect(fake.invocations()).toEqual([{ cmd: 'open_external', args: { target: 'ms-settings:display' } }]);
    expect(seen.fixing).toBeNull();
  });

  test('an admin fix shows its text, then reloads the tweaks and scans again', async () => {
    fake.handle('run_fix', () => 'Proteção contra ataques de processador ajustada.');
    await runFix({ kind: 'admin', target: 'cpu_mitigations', label: 'Corrigir' });
    expect(fake.invocations()).toEqual([
      { cmd: 'run_fix', args: { id: 'cpu_mitigations' } },
      { cmd: 'list_tweaks', args: {} },
      { cmd: 'get_scan', args: { refresh: true } },
    ]);
    expect(toasts()).toEqual(['success: Proteção contra ataques de processador ajustada.']);
    expect(seen.report?.findings).toEqual([]);
    expect(seen.fixing).toBeNull();
  });

  test('while it runs, fixing names the finding', async () => {
    const gate = deferred<string>();
    fake.handle('run_fix', () => gate.promise);
    const f = withFix({ kind: 'admin', target: 'timer', label: 'Corrigir' });
    await start(report([f]));
    fake.requests.length = 0;
    act(() => void seen.fix(f));
    await settle();
    expect(seen.fixing).toBe('f1');
    await act(async () => gate.reject('Permissão de administrador negada.'));
    expect(seen.fixing).toBeNull();
    expect(toasts()).toEqual(['error: Permissão de administrador negada.']);
    expect(cmds()).not.toContain('list_tweaks');
  });

  test('a tweak fix switches the tweak on with its own toast, then reloads and scans again', async () => {
    await runFix({ kind: 'tweak', target: 'game_mode', label: 'Ativar' });
    expect(fake.invocations().map((i) => i.cmd)).toEqual(['apply_tweak', 'list_tweaks', 'get_scan']);
    expect(toasts()).toEqual(['success: Modo de Jogo: aplicado.']);
  });

  test('a refresh fix whose display left the report does nothing and shows nothing', async () => {
    await runFix({ kind: 'refresh', target: '\\\\.\\DISPLAY9', label: 'Usar 144 Hz' });
    expect(cmds()).toEqual([]);
    expect(toasts()).toEqual([]);
  });

  test('a refresh fix sets the highest rate; its "Desfazer" puts the old one back and scans again', async () => {
    const rates: unknown[] = [];
    fake.handle('set_display_refresh', ({ hz }) => {
      rates.push(hz);
      return 60;
    });
    await runFix({ kind: 'refresh', target: DISPLAY, label: 'Usar 144 Hz' });
    expect(fake.invocations()[0]).toEqual({ cmd: 'set_display_refresh', args: { device: DISPLAY, hz: 144 } });
    expect(toasts()).toEqual(['success: LG ULTRAGEAR agora em 144 Hz.']);

    const before = calls('get_scan').length;
    fireEvent.click(screen.getByRole('button', { name: 'Desfazer' }));
    await settle();
    expect(rates).toEqual([144, 60]);
    expect(calls('get_scan')).toHaveLength(before + 1);
  });

  test('an undo that fails is an error toast', async () => {
    let first = true;
    fake.handle('set_display_refresh', () => {
      if (first) {
        first = false;
        return 60;
      }
      throw 'O Windows não aceitou 60 Hz neste monitor (código -2).';
    });
    await runFix({ kind: 'refresh', target: DISPLAY, label: 'Usar 144 Hz' });
    fireEvent.click(screen.getByRole('button', { name: 'Desfazer' }));
    await settle();
    expect(toasts()).toEqual(['error: O Windows não aceitou 60 Hz neste monitor (código -2).']);
  });
});
