// Answers of the real native side on a known simulated PC, kept by the native tests under
// tests/fixtures/wire/: the interface's tests answer from them, so the page's types cannot drift
// from the native JSON unnoticed.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const wireDir = join(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/wire');

export const hasWire = (name: string): boolean => existsSync(join(wireDir, `${name}.json`));

export function wire<T>(name: string): T {
  return JSON.parse(readFileSync(join(wireDir, `${name}.json`), 'utf8')) as T;
}

/**
 * The keys of a record type, complete and in the native order: given as an object literal, the
 * compiler refuses a list that misses a key of T or names one T does not have.
 */
export function keysOf<T>(keys: Record<keyof T, true>): string[] {
  return Object.keys(keys);
}
