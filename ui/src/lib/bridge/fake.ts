// A native side in memory for unit tests: commands answered by handlers, events emitted on
// demand, every request recorded as it would travel (plain JSON).
import type { BridgeRequest, Carrier, NativeMessage } from './protocol';

type CommandHandler = (args: Record<string, unknown>, fake: FakeCarrier) => unknown;

export class FakeCarrier implements Carrier {
  readonly kind = 'fake';
  readonly requests: BridgeRequest[] = [];
  private readonly commands = new Map<string, CommandHandler>();
  private readonly listeners = new Map<number, string>();
  private nextListener = 1;
  private receiver: ((m: NativeMessage) => void) | null = null;
  private held: (() => void)[] | null = null;
  private heldWindow: (() => void)[] | null = null;
  version = '0.9.1';
  visible = true;
  /** What the updater's check answers: an offer, none, or a failure's text (a string). */
  update: { version: string; notes: string } | null | { fails: string } = null;

  /** Answers a command: the handler's value resolves, a thrown string rejects with it. */
  handle(cmd: string, handler: CommandHandler): this {
    this.commands.set(cmd, handler);
    return this;
  }

  /** Keeps listen requests waiting until the returned function is called. */
  holdListens(): () => void {
    this.held = [];
    return () => {
      const waiting = this.held ?? [];
      this.held = null;
      for (const go of waiting) go();
    };
  }

  /** Keeps window operations (isVisible) waiting until the returned function is called. */
  holdWindowOps(): () => void {
    this.heldWindow = [];
    return () => {
      const waiting = this.heldWindow ?? [];
      this.heldWindow = null;
      for (const go of waiting) go();
    };
  }

  async send(request: BridgeRequest): Promise<unknown> {
    this.requests.push(JSON.parse(JSON.stringify(request)) as BridgeRequest);
    switch (request.kind) {
      case 'invoke': {
        const h = this.commands.get(request.cmd);
        if (!h) throw new Error(`fake bridge: no handler for ${request.cmd}`);
        return (await h(request.args, this)) ?? null;
      }
      case 'listen': {
        if (this.held) await new Promise<void>((go) => this.held?.push(go));
        const id = this.nextListener++;
        this.listeners.set(id, request.event);
        return id;
      }
      case 'unlisten':
        this.listeners.delete(request.id);
        return null;
      case 'window': {
        // Answered as of the request; a held answer arrives later, possibly stale.
        const answer = request.op === 'isVisible' ? this.visible : null;
        if (this.heldWindow) await new Promise<void>((go) => this.heldWindow?.push(go));
        return answer;
      }
      case 'app':
        return request.op === 'version' ? this.version : null;
      case 'updater':
        if (this.update && 'fails' in this.update) throw this.update.fails;
        return this.update;
    }
  }

  subscribe(receive: (message: NativeMessage) => void): void {
    this.receiver = receive;
  }

  /** Sends an event to every listener registered for it, as the native side does. */
  emit(event: string, payload: unknown) {
    for (const [id, name] of this.listeners) {
      if (name === event) this.receiver?.({ kind: 'event', listener: id, event, payload });
    }
  }

  sendOnChannel(channel: number, message: unknown) {
    this.receiver?.({ kind: 'channel', channel, message });
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((e) => e === event).length;
  }

  /** The invoke requests made so far, as {cmd, args}. */
  invocations(): { cmd: string; args: Record<string, unknown> }[] {
    return this.requests.flatMap((r) => (r.kind === 'invoke' ? [{ cmd: r.cmd, args: r.args }] : []));
  }

  windowOps(): string[] {
    return this.requests.flatMap((r) => (r.kind === 'window' ? [r.op] : []));
  }
}
