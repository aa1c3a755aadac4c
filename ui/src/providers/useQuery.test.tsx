import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import { deferred } from '../testing/fixtures';
import { useQuery } from './useQuery';

let fake: FakeCarrier;
beforeEach(() => {
  vi.useFakeTimers();
  fake = new FakeCarrier();
  setBridge(fake);
});
afterEach(() => {
  vi.useRealTimers();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** A fetcher whose every call waits for the test to answer it. */
function pending<T>() {
  const calls: ReturnType<typeof deferred<T>>[] = [];
  const fetcher = vi.fn(() => {
    const d = deferred<T>();
    calls.push(d);
    return d.promise;
  });
  return { fetcher, calls };
}

describe('useQuery', () => {
  test('reads once when mounted (strict mode included) and keeps loading until the first answer', async () => {
    const { fetcher, calls } = pending<number>();
    const { result } = renderHook(() => useQuery(fetcher));
    await advance(0);
    expect(fetcher).toHaveBeenCalledTimes(1);
    expect(result.current).toMatchObject({ data: null, error: null, loading: true });
    await act(async () => calls[0]?.resolve(7));
    expect(result.current).toMatchObject({ data: 7, error: null, loading: false });
    await advance(60_000);
    expect(fetcher).toHaveBeenCalledTimes(1);
  });

  test('never overlaps: ticks and refreshes while a call runs do nothing', async () => {
    const { fetcher, calls } = pending<number>();
    const { result } = renderHook(() => useQuery(fetcher, 1_000));
    await advance(3_500);
    await act(() => result.current.refresh());
    expect(fetcher).toHaveBeenCalledTimes(1);
    await act(async () => calls[0]?.resolve(1));
    await advance(1_000);
    expect(fetcher).toHaveBeenCalledTimes(2);
  });

  test('a failure shows its sentence and keeps the data; the next success clears it', async () => {
    const answers: (() => Promise<string>)[] = [
      () => Promise.resolve('primeiro'),
      () => Promise.reject('O comando list_processes ainda não está disponível.'),
      () => Promise.resolve('terceiro'),
    ];
    const fetcher = vi.fn(() => (answers.shift() ?? answers[0]!)());
    const { result } = renderHook(() => useQuery(fetcher, 1_000));
    await advance(0);
    expect(result.current).toMatchObject({ data: 'primeiro', error: null, loading: false });
    await advance(1_000);
    expect(result.current).toMatchObject({
      data: 'primeiro',
      error: 'O comando list_processes ainda não está disponível.',
      loading: false,
    });
    await advance(1_000);
    expect(result.current).toMatchObject({ data: 'terceiro', error: null });
  });

  test('a first failure ends the loading too', async () => {
    const { result } = renderHook(() => useQuery(() => Promise.reject(new Error('quebrou'))));
    await advance(0);
    expect(result.current).toMatchObject({ data: null, error: 'quebrou', loading: false });
  });

  test('polls only while the window is shown; shown again, it reads at once and drops the older answer', async () => {
    const { fetcher, calls } = pending<string>();
    const { result } = renderHook(() => useQuery(fetcher, 1_000));
    await advance(0);
    expect(fetcher).toHaveBeenCalledTimes(1);

    await act(async () => fake.emit('app-visibility', false));
    await advance(10_000);
    expect(fetcher).toHaveBeenCalledTimes(1);

    // The call from before hiding is still out: it holds nothing up.
    await act(async () => fake.emit('app-visibility', true));
    await advance(0);
    expect(fetcher).toHaveBeenCalledTimes(2);
    await act(async () => calls[1]?.resolve('novo'));
    await act(async () => calls[0]?.resolve('velho'));
    expect(result.current.data).toBe('novo');
    await advance(1_000);
    expect(fetcher).toHaveBeenCalledTimes(3);
  });

  test('a query without an interval ignores the window', async () => {
    const fetcher = vi.fn(() => Promise.resolve(1));
    renderHook(() => useQuery(fetcher));
    await advance(0);
    await act(async () => fake.emit('app-visibility', false));
    await act(async () => fake.emit('app-visibility', true));
    await advance(5_000);
    expect(fetcher).toHaveBeenCalledTimes(1);
    expect(fake.listenerCount('app-visibility')).toBe(0);
  });

  test('refresh uses the fetcher of the latest render', async () => {
    const first = vi.fn(() => Promise.resolve('a'));
    const second = vi.fn(() => Promise.resolve('b'));
    const { result, rerender } = renderHook(({ f }) => useQuery(f), { initialProps: { f: first } });
    await advance(0);
    rerender({ f: second });
    await act(() => result.current.refresh());
    expect(second).toHaveBeenCalledTimes(1);
    expect(result.current.data).toBe('b');
  });

  test('an answer that arrives after unmounting is dropped, and polling stops', async () => {
    const { fetcher, calls } = pending<number>();
    const { result, unmount } = renderHook(() => useQuery(fetcher, 1_000));
    await advance(0);
    unmount();
    await act(async () => calls[0]?.resolve(1));
    await advance(5_000);
    expect(fetcher).toHaveBeenCalledTimes(1);
    expect(result.current.data).toBeNull();
  });
});
