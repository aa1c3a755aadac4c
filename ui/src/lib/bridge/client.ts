import {
  GENERIC_FAILURE,
  type AppOp,
  type BridgeRequest,
  type Carrier,
  type NativeMessage,
  type UpdateCheck,
  type WindowOp,
} from './protocol';

/**
 * A one-way channel from the native side for the life of one command call (the update's download
 * progress). It travels in the arguments as {"$channel": id}.
 */
export class Channel<T = unknown> {
  id = 0;
  constructor(public onmessage: (message: T) => void = () => {}) {}
}

type Handler = (payload: unknown) => void;

/** Rethrown outside the carrier's call, so a failing handler reaches the page's error listeners. */
function report(error: unknown) {
  setTimeout(() => {
    throw error;
  }, 0);
}

function newChannelId(taken: Map<number, unknown>): number {
  const buf = new Uint32Array(1);
  for (;;) {
    crypto.getRandomValues(buf);
    const id = (buf[0] ?? 0) & 0x7fffffff;
    if (id !== 0 && !taken.has(id)) return id;
  }
}

/** The page's side of the bridge, the same over every carrier. */
export class BridgeClient {
  private readonly listeners = new Map<number, { event: string; handler: Handler }>();
  private readonly channels = new Map<number, Channel<unknown>>();
  private subscribed = false;

  constructor(readonly carrier: Carrier) {}

  get kind(): Carrier['kind'] {
    return this.carrier.kind;
  }

  private subscribe() {
    if (this.subscribed) return;
    this.subscribed = true;
    this.carrier.subscribe((m) => this.receive(m));
  }

  private receive(message: NativeMessage) {
    if (message.kind === 'event') {
      const l = this.listeners.get(message.listener);
      if (!l || l.event !== message.event) return;
      try {
        l.handler(message.payload);
      } catch (e) {
        report(e);
      }
    } else {
      const ch = this.channels.get(message.channel);
      if (!ch) return;
      try {
        ch.onmessage(message.message);
      } catch (e) {
        report(e);
      }
    }
  }

  /**
   * Invokes a named command. Arguments travel as plain JSON; a Channel among them is registered
   * for the length of the call. Rejects with the command's text.
   */
  async invoke(cmd: string, args: object = {}): Promise<unknown> {
    const opened: Channel<unknown>[] = [];
    const wire = JSON.parse(
      JSON.stringify(args, (_key, value: unknown) => {
        if (value instanceof Channel) {
          value.id = newChannelId(this.channels);
          this.channels.set(value.id, value as Channel<unknown>);
          opened.push(value as Channel<unknown>);
          return { $channel: value.id };
        }
        return value;
      }),
    ) as Record<string, unknown>;
    if (opened.length > 0) this.subscribe();
    try {
      return await this.carrier.send({ kind: 'invoke', cmd, args: wire });
    } finally {
      for (const ch of opened) this.channels.delete(ch.id);
    }
  }

  /**
   * Starts listening to a native event. Resolves, once the native side has registered the
   * listener, with the function that removes it again.
   */
  async listen(event: string, handler: Handler): Promise<() => Promise<void>> {
    this.subscribe();
    const id = await this.carrier.send({ kind: 'listen', event });
    if (typeof id !== 'number') throw new Error(GENERIC_FAILURE);
    this.listeners.set(id, { event, handler });
    return async () => {
      if (!this.listeners.delete(id)) return;
      await this.carrier.send({ kind: 'unlisten', id });
    };
  }

  window(op: WindowOp): Promise<unknown> {
    return this.carrier.send({ kind: 'window', op });
  }

  app(op: AppOp): Promise<unknown> {
    return this.carrier.send({ kind: 'app', op });
  }

  async checkForUpdate(timeoutMs: number): Promise<UpdateCheck | null> {
    const request: BridgeRequest = { kind: 'updater', op: 'check', timeoutMs };
    return (await this.carrier.send(request)) as UpdateCheck | null;
  }
}
