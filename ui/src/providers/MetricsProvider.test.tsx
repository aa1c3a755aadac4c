import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import type { MetricsSample } from '../lib/types';
import { deferred, sample, systemInfo } from '../testing/fixtures';
import { MetricsProvider, useMetrics, type Metrics } from './MetricsProvider';

let fake: FakeCarrier;
let metricsCalls: ReturnType<typeof deferred<MetricsSample>>[];
/** When set, get_metrics waits for the test; otherwise it answers at once with a numbered sample. */
let holdMetrics: boolean;
let seen: Metrics;

function Grab() {
  seen = useMetrics();
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = new FakeCarrier();
  setBridge(fake);
  metricsCalls = [];
  holdMetrics = false;
  let n = 0;
  fake.handle('get_system_info', () => systemInfo());
  fake.handle('get_metrics', () => {
    n++;
    if (!holdMetrics) return sample({ timestamp: n });
    const d = deferred<MetricsSample>();
    metricsCalls.push(d);
    return d.promise;
  });
});
afterEach(() => {
  vi.useRealTimers();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const count = (cmd: string) => fake.invocations().filter((i) => i.cmd === cmd).length;
const start = () =>
  render(
    <MetricsProvider>
      <Grab />
    </MetricsProvider>,
  );

describe('MetricsProvider', () => {
  test('system information once; metrics at once and then every 2 s', async () => {
    start();
    await advance(0);
    expect(count('get_system_info')).toBe(1);
    expect(count('get_metrics')).toBe(1);
    expect(seen.info?.hostName).toBe('DESKTOP-GAMER');
    await advance(1_999);
    expect(count('get_metrics')).toBe(1);
    await advance(1);
    expect(count('get_metrics')).toBe(2);
    expect(seen.history).toHaveLength(2);
    expect(seen.latest).toBe(seen.history[1]);
  });

  test('after 61 samples the history holds samples 2 to 61', async () => {
    start();
    await advance(60 * 2_000);
    expect(count('get_metrics')).toBe(61);
    expect(seen.history.map((s) => s.timestamp)).toEqual(Array.from({ length: 60 }, (_, i) => i + 2));
    expect(seen.latest?.timestamp).toBe(61);
  });

  test('a slow call is never overlapped; a failed one is ignored', async () => {
    holdMetrics = true;
    start();
    await advance(9_000);
    expect(count('get_metrics')).toBe(1);
    await act(async () => metricsCalls[0]?.reject('Falha interna: contador'));
    expect(seen.history).toEqual([]);
    await advance(1_000);
    expect(count('get_metrics')).toBe(2);
  });

  test('hidden, it makes no call; shown again, one at once', async () => {
    start();
    await advance(0);
    await act(async () => fake.emit('app-visibility', false));
    await advance(20_000);
    expect(count('get_metrics')).toBe(1);
    await act(async () => fake.emit('app-visibility', true));
    await advance(0);
    expect(count('get_metrics')).toBe(2);
    await advance(2_000);
    expect(count('get_metrics')).toBe(3);
  });

  test('a call from before hiding neither holds up the call on showing again nor lands after it', async () => {
    holdMetrics = true;
    start();
    await advance(0);
    await act(async () => fake.emit('app-visibility', false));
    await act(async () => fake.emit('app-visibility', true));
    await advance(0);
    expect(count('get_metrics')).toBe(2);
    await act(async () => metricsCalls[1]?.resolve(sample({ timestamp: 2, cpuUsage: 20 })));
    await act(async () => metricsCalls[0]?.resolve(sample({ timestamp: 1, cpuUsage: 99 })));
    expect(seen.history.map((s) => s.cpuUsage)).toEqual([20]);
    // The new stretch's own call is done, so its next tick goes out.
    await advance(2_000);
    expect(count('get_metrics')).toBe(3);
  });

  test('the visibility query answering after an event does not undo the event', async () => {
    const release = fake.holdWindowOps();
    fake.visible = true;
    start();
    await advance(0);
    await act(async () => fake.emit('app-visibility', false));
    await act(async () => release());
    await advance(20_000);
    expect(count('get_metrics')).toBe(1);
  });

  test('a window that starts hidden stops polling once the query says so', async () => {
    fake.visible = false;
    start();
    await advance(20_000);
    expect(count('get_metrics')).toBeLessThanOrEqual(1);
  });

  test('system information that fails stays empty; outside the provider everything is empty', async () => {
    fake.handle('get_system_info', () => {
      throw 'O Windows não respondeu.';
    });
    start();
    await advance(0);
    expect(seen.info).toBeNull();
    expect(seen.history).toHaveLength(1);

    render(<Grab />);
    expect(seen).toEqual({ info: null, latest: null, history: [] });
  });

  test('unmounting stops the timer and the listener', async () => {
    const { unmount } = start();
    await advance(0);
    expect(fake.listenerCount('app-visibility')).toBe(1);
    unmount();
    await advance(10_000);
    expect(count('get_metrics')).toBe(1);
    expect(fake.listenerCount('app-visibility')).toBe(0);
  });
});
