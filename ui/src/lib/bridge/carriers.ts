import {
  GENERIC_FAILURE,
  parseNativeMessage,
  unwrapReply,
  type BridgeRequest,
  type Carrier,
  type NativeMessage,
} from './protocol';

/** The script message handler that the desktop shell registers under this name. */
export const SHELL_HANDLER = 'quorvel';
/** The query parameter that hands a test server's token to the page. */
export const TOKEN_PARAM = 'quorvel-bridge-token';
export const TOKEN_HEADER = 'X-Quorvel-Token';

export interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown> | unknown;
}

/** The object through which the desktop shell pushes native messages into the page. */
export interface NativeReceiver {
  receive(message: unknown): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
    __quorvel?: NativeReceiver;
  }
}

/** A failed postMessage (the shell answered with an error instead of a reply) as plain text. */
function rejectionText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error && e.message) return e.message;
  return GENERIC_FAILURE;
}

/** The desktop shell: a WebKit script message handler with reply, and evaluated scripts back. */
export class ShellCarrier implements Carrier {
  readonly kind = 'shell';
  private receiver: ((m: NativeMessage) => void) | null = null;

  constructor(
    private readonly handler: ScriptMessageHandler,
    win: Window = window,
  ) {
    win.__quorvel = {
      receive: (raw: unknown) => {
        const m = parseNativeMessage(raw);
        if (m && this.receiver) this.receiver(m);
      },
    };
  }

  async send(request: BridgeRequest): Promise<unknown> {
    let reply: unknown;
    try {
      reply = await this.handler.postMessage(JSON.stringify(request));
    } catch (e) {
      throw rejectionText(e);
    }
    return unwrapReply(reply);
  }

  subscribe(receive: (message: NativeMessage) => void): void {
    this.receiver = receive;
  }
}

/** A test server on loopback that stands in for the shell: HTTP requests and a long poll. */
export class TestServerCarrier implements Carrier {
  readonly kind = 'test-server';
  private readonly abort = new AbortController();

  constructor(
    private readonly origin: string,
    private readonly token: string,
  ) {}

  private post(path: string, body: unknown): Promise<Response> {
    return fetch(this.origin + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', [TOKEN_HEADER]: this.token },
      body: JSON.stringify(body),
      signal: this.abort.signal,
    });
  }

  async send(request: BridgeRequest): Promise<unknown> {
    const res = await this.post('/bridge/request', request);
    if (!res.ok) throw new Error(`bridge: HTTP ${res.status}`);
    return unwrapReply(await res.text());
  }

  subscribe(receive: (message: NativeMessage) => void): void {
    void this.poll(receive);
  }

  private async poll(receive: (message: NativeMessage) => void) {
    let after = 0;
    while (!this.abort.signal.aborted) {
      try {
        const res = await this.post('/bridge/messages', { after });
        if (!res.ok) throw new Error(`bridge: HTTP ${res.status}`);
        const body = (await res.json()) as { messages?: unknown };
        const list = Array.isArray(body.messages) ? (body.messages as unknown[]) : [];
        for (const raw of list) {
          const seq = (raw as { seq?: unknown }).seq;
          if (typeof seq === 'number' && seq > after) after = seq;
          const m = parseNativeMessage(raw);
          if (m) receive(m);
        }
      } catch {
        if (this.abort.signal.aborted) return;
        await new Promise((r) => setTimeout(r, 500));
      }
    }
  }

  /** Stops the long poll (tests; a page simply goes away). */
  close() {
    this.abort.abort();
  }
}

/** No native side at all (a plain browser tab): every request fails. */
export class AbsentCarrier implements Carrier {
  readonly kind = 'absent';
  send(): Promise<unknown> {
    return Promise.reject(new Error(GENERIC_FAILURE));
  }
  subscribe(): void {}
}

/** Picks the carrier the page was started with: the shell's handler, else a test server's token. */
export function detectCarrier(win: Window = window): Carrier {
  const handler = win.webkit?.messageHandlers?.[SHELL_HANDLER];
  if (handler) return new ShellCarrier(handler, win);
  const token = new URLSearchParams(win.location.search).get(TOKEN_PARAM);
  if (token) return new TestServerCarrier(win.location.origin, token);
  return new AbsentCarrier();
}
