export const TOKEN_HEADER: string;

export interface BridgeServer {
  origin: string;
  token: string;
  requests: unknown[];
  handle(cmd: string, fn: (args: Record<string, unknown>, server: BridgeServer) => unknown): void;
  emit(event: string, payload: unknown): void;
  sendOnChannel(channel: number, message: unknown): void;
  listenerCount(event: string): number;
  close(): Promise<void>;
}

export function startBridgeServer(options?: {
  root?: string;
  contentPolicy?: (origin: string) => string;
  commands?: Record<string, (args: Record<string, unknown>, server: BridgeServer) => unknown>;
  pollTimeoutMs?: number;
}): Promise<BridgeServer>;
