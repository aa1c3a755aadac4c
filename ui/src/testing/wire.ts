// Answers the native side gave on a known simulated PC, kept by its own tests as wire fixtures
// (tests/fixtures/wire/NAME.json): the interface's tests answer from them, so a record that
// changes shape on one side fails on the other.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const WIRE = join(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/wire');

export function wire<T>(name: string): T {
  return JSON.parse(readFileSync(join(WIRE, `${name}.json`), 'utf8')) as T;
}
