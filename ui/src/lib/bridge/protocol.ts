// The messages between the page and the native side, whatever carries them (BRIDGE.md).

export type WindowOp = 'minimize' | 'close' | 'startDragging' | 'isVisible';
export type AppOp = 'version' | 'restart';

/** Page -> native. Each request gets exactly one reply. */
export type BridgeRequest =
  | { kind: 'invoke'; cmd: string; args: Record<string, unknown> }
  | { kind: 'listen'; event: string }
  | { kind: 'unlisten'; id: number }
  | { kind: 'window'; op: WindowOp }
  | { kind: 'app'; op: AppOp }
  | { kind: 'updater'; op: 'check'; timeoutMs: number };

/** Native -> page, unasked. */
export type NativeMessage =
  | { kind: 'event'; listener: number; event: string; payload: unknown }
  | { kind: 'channel'; channel: number; message: unknown };

/** The reply to a request: a value, or the failure's text exactly as the native side wrote it. */
export type Reply = { ok: true; value?: unknown } | { ok: false; error: string };

/** What the updater answers when the manifest offers a newer release. */
export interface UpdateCheck {
  version: string;
  notes: string;
}

/** The sentence for a failure without a text of its own: a broken reply, an unknown rejection. */
export const GENERIC_FAILURE = 'Algo deu errado.';

/**
 * Turns a reply into the value, or throws the failure's text (a plain string, as the
 * interface shows command failures unchanged). Anything else is a broken carrier.
 */
export function unwrapReply(reply: unknown): unknown {
  if (typeof reply === 'string') {
    try {
      reply = JSON.parse(reply) as unknown;
    } catch {
      throw new Error(GENERIC_FAILURE);
    }
  }
  if (typeof reply === 'object' && reply !== null) {
    const r = reply as Record<string, unknown>;
    if (r.ok === true) return r.value === undefined ? null : r.value;
    if (r.ok === false && typeof r.error === 'string') throw r.error;
  }
  throw new Error(GENERIC_FAILURE);
}

/** Accepts a native message given as an object or as JSON text; anything else is dropped. */
export function parseNativeMessage(raw: unknown): NativeMessage | null {
  let m = raw;
  if (typeof m === 'string') {
    try {
      m = JSON.parse(m) as unknown;
    } catch {
      return null;
    }
  }
  if (typeof m !== 'object' || m === null) return null;
  const r = m as Record<string, unknown>;
  if (r.kind === 'event' && typeof r.listener === 'number' && typeof r.event === 'string') {
    return { kind: 'event', listener: r.listener, event: r.event, payload: r.payload ?? null };
  }
  if (r.kind === 'channel' && typeof r.channel === 'number') {
    return { kind: 'channel', channel: r.channel, message: r.message ?? null };
  }
  return null;
}

/** One way to carry requests and native messages: the desktop shell, a test server, a fake. */
export interface Carrier {
  readonly kind: 'shell' | 'test-server' | 'fake' | 'absent';
  /** Resolves with the reply's value; rejects with the failure's text (a string). */
  send(request: BridgeRequest): Promise<unknown>;
  /** Starts delivering native messages; called at most once. */
  subscribe(receive: (message: NativeMessage) => void): void;
}
