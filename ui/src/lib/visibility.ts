// Whether the main window is shown, for everything that polls: the native side says so at once
// when asked and then with every "app-visibility" event. One listener serves every reader.
import { useSyncExternalStore } from 'react';
import { api } from './api';
import { listenAfterPaint } from './firstPaint';

let visible = true;
const readers = new Set<() => void>();
let stop: (() => void) | null = null;

function set(value: boolean) {
  if (value === visible) return;
  visible = value;
  for (const r of readers) r();
}

function start(): () => void {
  let live = true;
  let heardEvent = false;
  const unlisten = api.onVisibility((shown) => {
    if (!live) return;
    heardEvent = true;
    set(shown === true);
  });
  // An answer that arrives after an event is older than the event: the event stands.
  api.isVisible().then(
    (shown) => {
      if (live && !heardEvent) set(shown === true);
    },
    () => {},
  );
  return () => {
    live = false;
    unlisten();
  };
}

function subscribe(reader: () => void): () => void {
  readers.add(reader);
  if (readers.size === 1) stop = listenAfterPaint(start);
  return () => {
    readers.delete(reader);
    if (readers.size === 0) {
      stop?.();
      stop = null;
    }
  };
}

const noSubscription = () => () => {};
const snapshot = () => visible;

/** The window's visibility (true until the native side says otherwise); `follow` off reads true. */
export function useWindowVisible(follow = true): boolean {
  const shown = useSyncExternalStore(follow ? subscribe : noSubscription, snapshot);
  return follow ? shown : true;
}

/** Forgets what was heard (tests start each case from a shown window). */
export function resetWindowVisibility() {
  stop?.();
  stop = null;
  readers.clear();
  visible = true;
}
