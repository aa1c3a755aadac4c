import { act, render } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { beforeEach, describe, expect, test } from 'vitest';
import { api, errorMessage, invoke, onEvent } from './api';
import { Channel, setBridge } from './bridge';
import { FakeCarrier } from './bridge/fake';
import type { Settings } from './types';
import { clearRecentErrors, recentErrors } from './errors';

let fake: FakeCarrier;
beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
});

const settings: Settings = {
  autoBoost: false,
  sessionEfficiency: true,
  sessionFreeze: false,
  freezeList: ['OneDrive.exe'],
  sessionTrim: true,
  sessionPower: false,
  sessionWifi: true,
  startWithWindows: false,
  startMinimized: true,
  closeToTray: true,
};

// One row per method: the call, then the command and the arguments exactly as they must travel
// (keys and their order included).
const calls: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ['getSystemInfo', () => api.getSystemInfo(), 'get_system_info', {}],
  ['getMetrics', () => api.getMetrics(), 'get_metrics', {}],
  ['getHardware', () => api.getHardware(), 'get_hardware', {}],
  ['getScan', () => api.getScan(true), 'get_scan', { refresh: true }],
  ['setDisplayRefresh', () => api.setDisplayRefresh('\\\\.\\DISPLAY1', 144), 'set_display_refresh', { device: '\\\\.\\DISPLAY1', hz: 144 }],
  ['listTweaks', () => api.listTweaks(), 'list_tweaks', {}],
  ['applyTweak', () => api.applyTweak('game_mode'), 'apply_tweak', { id: 'game_mode' }],
  ['revertTweak', () => api.revertTweak('game_mode'), 'revert_tweak', { id: 'game_mode' }],
  ['revertAllTweaks', () => api.revertAllTweaks(), 'revert_all_tweaks', {}],
  ['createRestorePoint', () => api.createRestorePoint(), 'create_restore_point', {}],
  ['runFix', () => api.runFix('timer'), 'run_fix', { id: 'timer' }],
  ['scanCleanup', () => api.scanCleanup(), 'scan_cleanup', {}],
  ['runCleanup', () => api.runCleanup(['temp', 'crash']), 'run_cleanup', { ids: ['temp', 'crash'] }],
  ['listProcesses', () => api.listProcesses(), 'list_processes', {}],
  ['killProcesses', () => api.killProcesses([10, 12]), 'kill_processes', { pids: [10, 12] }],
  ['setProcessPriority', () => api.setProcessPriority([10], 'high'), 'set_process_priority', { pids: [10], level: 'high' }],
  ['listStartup', () => api.listStartup(), 'list_startup', {}],
  ['setStartupEnabled', () => api.setStartupEnabled('user_run|Foo', false), 'set_startup_enabled', { id: 'user_run|Foo', enabled: false }],
  ['listGames', () => api.listGames(false), 'list_games', { refresh: false }],
  ['launchGame', () => api.launchGame('steam:730'), 'launch_game', { id: 'steam:730' }],
  ['getGameOptimization', () => api.getGameOptimization('steam:730'), 'get_game_optimization', { id: 'steam:730' }],
  ['applyGameOptimization without a cap', () => api.applyGameOptimization('steam:730'), 'apply_game_optimization', { id: 'steam:730', fpsCap: null }],
  ['applyGameOptimization with 141', () => api.applyGameOptimization('steam:730', 141), 'apply_game_optimization', { id: 'steam:730', fpsCap: 141 }],
  ['revertGameOptimization', () => api.revertGameOptimization('steam:730'), 'revert_game_optimization', { id: 'steam:730' }],
  ['reapplyGameOptimization', () => api.reapplyGameOptimization('steam:730'), 'reapply_game_optimization', { id: 'steam:730' }],
  ['listGameDrift', () => api.listGameDrift(), 'list_game_drift', {}],
  ['dismissGameDrift', () => api.dismissGameDrift('steam:730'), 'dismiss_game_drift', { id: 'steam:730' }],
  ['setGameGpu', () => api.setGameGpu('steam:730', true), 'set_game_gpu', { id: 'steam:730', dedicated: true }],
  ['getLatencyContext', () => api.getLatencyContext(), 'get_latency_context', {}],
  ['getSession', () => api.getSession(), 'get_session', {}],
  ['listSessions', () => api.listSessions(), 'list_sessions', {}],
  ['listFreezeCandidates', () => api.listFreezeCandidates(), 'list_freeze_candidates', {}],
  ['getFpsAccess', () => api.getFpsAccess(), 'get_fps_access', {}],
  ['enableFpsCapture', () => api.enableFpsCapture(), 'enable_fps_capture', {}],
  ['getSettings', () => api.getSettings(), 'get_settings', {}],
  ['updateSettings', () => api.updateSettings(settings), 'update_settings', { settings }],
  ['openExternal', () => api.openExternal('ms-settings:display'), 'open_external', { target: 'ms-settings:display' }],
  ['openUrl', () => api.openUrl('ms-settings:display'), 'open_external', { target: 'ms-settings:display' }],
  ['openDataDir', () => api.openDataDir(), 'open_data_dir', {}],
  ['readCrashLog', () => api.readCrashLog(), 'read_crash_log', {}],
  ['exitApp', () => api.exitApp(), 'exit_app', {}],
  ['netStatus', () => api.netStatus(), 'net_status', {}],
  ['netPingTest', () => api.netPingTest(), 'net_ping_test', {}],
  ['netDnsTest', () => api.netDnsTest(), 'net_dns_test', {}],
  ['netSetDns', () => api.netSetDns('cloudflare'), 'net_set_dns', { choice: 'cloudflare' }],
  ['netRestoreDns', () => api.netRestoreDns(), 'net_restore_dns', {}],
];

describe('api methods', () => {
  test.each(calls)('%s', async (_name, call, cmd, args) => {
    fake.handle(cmd, () => 'resposta');
    await expect(call()).resolves.toBe('resposta');
    const sent = fake.invocations();
    expect(sent).toHaveLength(1);
    expect(sent[0]?.cmd).toBe(cmd);
    expect(JSON.stringify(sent[0]?.args)).toBe(JSON.stringify(args));
  });

  test('the methods and the update installation cover the 45 commands', () => {
    const names = new Set(calls.map((c) => c[2]));
    names.add('install_update');
    expect(names.size).toBe(45);
    const methods = Object.keys(api).filter((k) => k !== 'mode' && !/^(getVersion|isVisible|on[A-Z])/.test(k));
    expect(methods).toHaveLength(45);
    expect(api.mode).toBe('desktop');
  });

  test('a failed command rejects with its text unchanged', async () => {
    fake.handle('open_external', () => {
      throw 'Endereço não permitido.';
    });
    const failure = await api.openUrl('https://exemplo.com').catch((e: unknown) => e);
    expect(failure).toBe('Endereço não permitido.');
    expect(errorMessage(failure)).toBe('Endereço não permitido.');
  });

  test('version and visibility come from the shell, not from commands', async () => {
    fake.version = '0.9.1';
    fake.visible = false;
    await expect(api.getVersion()).resolves.toBe('0.9.1');
    await expect(api.isVisible()).resolves.toBe(false);
    expect(fake.invocations()).toHaveLength(0);
  });
});

describe('errorMessage', () => {
  test.each([
    ['a command text', 'Jogo não encontrado.', 'Jogo não encontrado.'],
    ['an error object', new Error('quebrou'), 'quebrou'],
    ['an empty text stays empty', '', ''],
    ['a plain object', { message: 'não é erro' }, 'Algo deu errado.'],
    ['null', null, 'Algo deu errado.'],
    ['a number', 5, 'Algo deu errado.'],
  ])('%s', (_name, error, expected) => {
    expect(errorMessage(error)).toBe(expected);
  });
});

const flush = () => act(async () => {});

describe('onEvent', () => {
  test('hands the handler the payload alone, until unsubscribed', async () => {
    const seen: boolean[] = [];
    const off = api.onVisibility((v) => seen.push(v));
    await flush();
    fake.emit('app-visibility', false);
    fake.emit('app-visibility', true);
    off();
    await flush();
    fake.emit('app-visibility', false);
    expect(seen).toEqual([false, true]);
    expect(fake.listenerCount('app-visibility')).toBe(0);
  });

  test('unsubscribing before the listen completed still removes the listener once it exists', async () => {
    const release = fake.holdListens();
    const seen: unknown[] = [];
    const off = onEvent('session-started', (s) => seen.push(s));
    off();
    await flush();
    expect(fake.listenerCount('session-started')).toBe(0);

    release();
    await flush();
    fake.emit('session-started', { game: 'Apex Legends' });
    expect(fake.listenerCount('session-started')).toBe(0);
    expect(seen).toEqual([]);
    expect(fake.requests.map((r) => r.kind)).toEqual(['listen', 'unlisten']);
  });

  test('an event racing the unsubscribe is not delivered', async () => {
    const seen: unknown[] = [];
    const off = onEvent('game-drift', (d) => seen.push(d));
    await flush();
    off();
    // The native side still holds the listener until the unlisten arrives.
    fake.emit('game-drift', { gameId: 'steam:730' });
    expect(seen).toEqual([]);
  });

  test('a listen the native side refuses is recorded, not left as an unhandled rejection', async () => {
    clearRecentErrors();
    setBridge({
      kind: 'fake',
      send: (r) => (r.kind === 'listen' ? Promise.reject('Pedido inválido.') : Promise.resolve(null)),
      subscribe: () => {},
    });
    const off = onEvent('game-drift', () => {});
    await flush();
    off();
    await flush();
    expect(recentErrors()).toMatch(/\] evento game-drift: Pedido inválido\.$/);
  });

  test('a component mounted under StrictMode ends with exactly one live listener', async () => {
    const release = fake.holdListens();
    function Watcher() {
      const [game, setGame] = useState('');
      useEffect(() => onEvent('session-started', (s) => setGame(s.game)), []);
      return <span>{game}</span>;
    }
    const { container, unmount } = render(<Watcher />);
    release();
    await flush();
    expect(fake.listenerCount('session-started')).toBe(1);

    act(() => fake.emit('session-started', { game: 'Apex Legends', startedAt: 1, frozen: [], efficiency: 0, wifiMatch: false }));
    expect(container.textContent).toBe('Apex Legends');

    unmount();
    await flush();
    expect(fake.listenerCount('session-started')).toBe(0);
  });
});

describe('channels', () => {
  test('the update installation hears its progress on a channel for the length of the call', async () => {
    let channelId = 0;
    let finish: (v: boolean) => void = () => {};
    fake.handle('install_update', (args, native) => {
      channelId = (args.progress as { $channel: number }).$channel;
      native.sendOnChannel(channelId, -1);
      native.sendOnChannel(channelId, 0.5);
      return new Promise<boolean>((resolve) => (finish = resolve));
    });
    const progress: number[] = [];
    const done = invoke('install_update', { progress: new Channel<number>((m) => progress.push(m)) });
    await flush();
    expect(channelId).toBeGreaterThan(0);
    expect(progress).toEqual([-1, 0.5]);

    finish(true);
    await expect(done).resolves.toBe(true);
    fake.sendOnChannel(channelId, 1);
    expect(progress).toEqual([-1, 0.5]);
  });
});
