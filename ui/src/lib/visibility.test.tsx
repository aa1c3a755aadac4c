import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from './bridge';
import { FakeCarrier } from './bridge/fake';
import { useWindowVisible } from './visibility';

let fake: FakeCarrier;
beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
});
afterEach(() => {
  pageVisibility('visible');
  vi.restoreAllMocks();
});

function pageVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, 'visibilityState', { configurable: true, value: state });
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('useWindowVisible', () => {
  test('shown only while the native side and the page itself both say so', async () => {
    const { result } = renderHook(() => useWindowVisible());
    await act(async () => {}); // the native listener, set up after the first paint
    expect(result.current).toBe(true);

    await act(async () => pageVisibility('hidden'));
    expect(result.current).toBe(false);
    await act(async () => fake.emit('app-visibility', false));
    await act(async () => pageVisibility('visible'));
    expect(result.current).toBe(false);
    await act(async () => fake.emit('app-visibility', true));
    expect(result.current).toBe(true);
  });

  test('a page hidden before anyone listened reads hidden from the first render', async () => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, value: 'hidden' });
    const { result } = renderHook(() => useWindowVisible());
    expect(result.current).toBe(false);
  });

  test('the last reader gone, nothing listens any more', async () => {
    const removed = vi.spyOn(document, 'removeEventListener');
    const { unmount } = renderHook(() => useWindowVisible());
    await act(async () => {});
    expect(fake.listenerCount('app-visibility')).toBe(1);
    unmount();
    await act(async () => {});
    expect(fake.listenerCount('app-visibility')).toBe(0);
    expect(removed).toHaveBeenCalledWith('visibilitychange', expect.any(Function));
  });

  test('not following reads shown whatever the page says', async () => {
    const { result } = renderHook(() => useWindowVisible(false));
    await act(async () => pageVisibility('hidden'));
    expect(result.current).toBe(true);
  });
});
