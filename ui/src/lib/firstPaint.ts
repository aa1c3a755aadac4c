// Native calls wait for the page's first frame: nothing that can wait competes with the first
// paint, and the first screen shows its frame before any data arrives.

let painted: Promise<void> | null = null;

/** Half a second at most: a window that starts hidden may draw no frame until it is shown. */
const LONGEST_WAIT_MS = 500;

/** Resolves once the first frame has been drawn (or the wait gave up). */
export function afterFirstPaint(): Promise<void> {
  painted ??= new Promise<void>((resolve) => {
    const fallback = setTimeout(resolve, LONGEST_WAIT_MS);
    if (typeof requestAnimationFrame !== 'function') return;
    // The frame callback runs before the frame is drawn; the task after it runs once it is.
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback);
        resolve();
      }, 0),
    );
  });
  return painted;
}

/** Runs `work` after the first paint unless the returned function was called first. */
export function afterPaint(work: () => void): () => void {
  let cancelled = false;
  void afterFirstPaint().then(() => {
    if (!cancelled) work();
  });
  return () => {
    cancelled = true;
  };
}

/** Counts the page as painted already (unit tests, which draw no frames). */
export function assumePainted() {
  painted = Promise.resolve();
}

/** Starts a listener after the first paint; the returned function removes it (or its start). */
export function listenAfterPaint(listen: () => () => void): () => void {
  let off: (() => void) | null = null;
  const cancel = afterPaint(() => {
    off = listen();
  });
  return () => {
    cancel();
    off?.();
  };
}
