// @vitest-environment node
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { startBridgeServer, type BridgeServer } from '../../../tests/support/bridge-server.mjs';
import { TestServerCarrier } from './carriers';
import { BridgeClient, Channel } from './client';

let server: BridgeServer;
let carrier: TestServerCarrier;
let client: BridgeClient;

const until = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 10));
  expect(check()).toBe(true);
};

beforeEach(async () => {
  server = await startBridgeServer({ pollTimeoutMs: 500 });
  carrier = new TestServerCarrier(server.origin, server.token);
  client = new BridgeClient(carrier);
});
afterEach(async () => {
  carrier.close();
  await server.close();
});

describe('the test server carrier', () => {
  test('commands answer their value or reject with their text', async () => {
    server.handle('get_scan', (args) => ({ score: 90, refresh: args.refresh }));
    server.handle('launch_game', () => {
      throw 'Abra o VALORANT pelo launcher dele.';
    });
    await expect(client.invoke('get_scan', { refresh: true })).resolves.toEqual({ score: 90, refresh: true });
    await expect(client.invoke('launch_game', { id: 'quorvel:valorant' })).rejects.toBe('Abra o VALORANT pelo launcher dele.');
  });

  test('a wrong token is refused before anything runs', async () => {
    let ran = false;
    server.handle('exit_app', () => {
      ran = true;
    });
    const intruder = new BridgeClient(new TestServerCarrier(server.origin, 'x'.repeat(48)));
    await expect(intruder.invoke('exit_app')).rejects.toThrow('HTTP 401');
    expect(ran).toBe(false);
    expect(server.requests).toHaveLength(0);
  });

  test('events and channel messages arrive through the long poll', async () => {
    const seen: unknown[] = [];
    const off = await client.listen('session-ended', (s) => seen.push(s));
    server.emit('session-ended', { game: 'Apex Legends', durationSecs: 89 });
    await until(() => seen.length === 1);
    expect(seen[0]).toEqual({ game: 'Apex Legends', durationSecs: 89 });

    await off();
    expect(server.listenerCount('session-ended')).toBe(0);

    const progress: number[] = [];
    server.handle('install_update', async (args, s) => {
      const id = (args.progress as { $channel: number }).$channel;
      s.sendOnChannel(id, 0.25);
      await until(() => progress.length === 1);
      return false;
    });
    await expect(client.invoke('install_update', { progress: new Channel<number>((m) => progress.push(m)) })).resolves.toBe(false);
    expect(progress).toEqual([0.25]);
  });

  test('window operations reach the server as requests', async () => {
    await client.window('minimize');
    await expect(client.window('isVisible')).resolves.toBe(true);
    expect(server.requests).toEqual([
      { kind: 'window', op: 'minimize' },
      { kind: 'window', op: 'isVisible' },
    ]);
  });
});
