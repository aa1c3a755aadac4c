// Whether the main window is shown, for everything that polls or animates. Two sources, both
// needed: the native side says so at once when asked and then with every "app-visibility" event
// (hidden in the tray, minimized, covered by other windows where the desktop can tell), and the
// page's own visibility, which the web view sets where the native side cannot speak (a web view
// that hides a covered window's page, as the Windows one does). One listener each serves every
// reader.
import { useSyncExternalStore } from 'react';
import { api } from './api';
import { listenAfterPaint } from './firstPaint';

let nativeShown = true;
let pageShown = true;
const readers = new Set<() => void>();
let stop: (() => void) | null = null;

function notify() {
  for (const r of readers) r();
}

function setNative(value: boolean) {
  if (value === nativeShown) return;
  nativeShown = value;
  notify();
}

function readPage() {
  const value = typeof document === 'undefined' || document.visibilityState !== 'hidden';
  if (value === pageShown) return;
  pageShown = value;
  notify();
}

function startNative(): () => void {
  let live = true;
  let heardEvent = false;
  const unlisten = api.onVisibility((shown) => {
    if (!live) return;
    heardEvent = true;
    setNative(shown === true);
  });
  // An answer that arrives after an event is older than the event: the event stands.
  api.isVisible().then(
    (shown) => {
      if (live && !heardEvent) setNative(shown === true);
    },
    () => {},
  );
  return () => {
    live = false;
    unlisten();
  };
}

function start(): () => void {
  readPage();
  document.addEventListener('visibilitychange', readPage);
  const stopNative = listenAfterPaint(startNative);
  return () => {
    document.removeEventListener('visibilitychange', readPage);
    stopNative();
  };
}

function subscribe(reader: () => void): () => void {
  readers.add(reader);
  if (readers.size === 1) stop = start();
  return () => {
    readers.delete(reader);
    if (readers.size === 0) {
      stop?.();
      stop = null;
    }
  };
}

const noSubscription = () => () => {};
const snapshot = () => nativeShown && pageShown;

/** The window's visibility (true until told otherwise); `follow` off reads true. */
export function useWindowVisible(follow = true): boolean {
  const shown = useSyncExternalStore(follow ? subscribe : noSubscription, snapshot);
  return follow ? shown : true;
}

/** Forgets what was heard (tests start each case from a shown window). */
export function resetWindowVisibility() {
  stop?.();
  stop = null;
  readers.clear();
  nativeShown = true;
  pageShown = true;
}
