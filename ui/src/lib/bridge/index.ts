import { BridgeClient } from './client';
import { detectCarrier } from './carriers';
import type { Carrier } from './protocol';

export { BridgeClient, Channel } from './client';
export { GENERIC_FAILURE } from './protocol';
export type { Carrier, UpdateCheck } from './protocol';

let current: BridgeClient | null = null;

/** The page's bridge, chosen on first use from what the page was started with. */
export function bridge(): BridgeClient {
  current ??= new BridgeClient(detectCarrier());
  return current;
}

/** Replaces the bridge (unit tests, and a page that wants a particular carrier). */
export function setBridge(carrier: Carrier): BridgeClient {
  current = new BridgeClient(carrier);
  return current;
}

/** True when the page runs inside the desktop shell (or a test server standing in for it). */
export function isDesktop(): boolean {
  return bridge().kind !== 'absent';
}
