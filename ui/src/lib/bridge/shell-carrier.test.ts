import { afterEach, describe, expect, test } from 'vitest';
import { BridgeClient } from './client';
import { AbsentCarrier, detectCarrier, ShellCarrier, TestServerCarrier, type ScriptMessageHandler } from './carriers';

/** A script message handler as WebKit gives it: postMessage returns a promise of the reply. */
function webkitHandler(reply: (request: Record<string, unknown>) => unknown) {
  const posted: unknown[] = [];
  const handler: ScriptMessageHandler = {
    postMessage(message: unknown) {
      posted.push(message);
      try {
        return Promise.resolve(reply(JSON.parse(message as string) as Record<string, unknown>));
      } catch (e) {
        return Promise.reject(e);
      }
    },
  };
  return { handler, posted };
}

afterEach(() => {
  delete window.webkit;
  delete window.__quorvel;
  window.history.replaceState(null, '', '/');
});

describe('the desktop shell carrier', () => {
  test('requests travel as JSON text and replies resolve with their value', async () => {
    const { handler, posted } = webkitHandler(() => JSON.stringify({ ok: true, value: { score: 87 } }));
    const client = new BridgeClient(new ShellCarrier(handler));
    await expect(client.invoke('get_scan', { refresh: false })).resolves.toEqual({ score: 87 });
    expect(posted).toEqual(['{"kind":"invoke","cmd":"get_scan","args":{"refresh":false}}']);
  });

  test.each([
    ['a failure reply rejects with its text', () => JSON.stringify({ ok: false, error: 'Permissão de administrador negada.' }), 'Permissão de administrador negada.'],
    ['a reply given as an object works too', () => ({ ok: false, error: 'Monitor não encontrado.' }), 'Monitor não encontrado.'],
    ['a rejected postMessage rejects with its message as text', () => { throw new Error('Falha interna: pânico'); }, 'Falha interna: pânico'],
  ])('%s', async (_name, reply, text) => {
    const { handler } = webkitHandler(reply);
    const client = new BridgeClient(new ShellCarrier(handler));
    await expect(client.invoke('apply_tweak', { id: 'x' })).rejects.toBe(text);
  });

  test.each([
    ['text that is not JSON', () => 'oops'],
    ['a reply without ok', () => JSON.stringify({ value: 1 })],
    ['a failure without text', () => JSON.stringify({ ok: false, error: 7 })],
  ])('a malformed reply (%s) fails with the generic sentence', async (_name, reply) => {
    const { handler } = webkitHandler(reply);
    const client = new BridgeClient(new ShellCarrier(handler));
    await expect(client.invoke('list_tweaks')).rejects.toThrow('Algo deu errado.');
  });

  test('native messages arrive through window.__quorvel.receive, as objects or JSON text', async () => {
    let nextId = 7;
    const { handler } = webkitHandler((r) => JSON.stringify({ ok: true, value: r.kind === 'listen' ? nextId++ : null }));
    const client = new BridgeClient(new ShellCarrier(handler));
    const seen: unknown[] = [];
    await client.listen('app-visibility', (v) => seen.push(v));
    window.__quorvel?.receive({ kind: 'event', listener: 7, event: 'app-visibility', payload: false });
    window.__quorvel?.receive('{"kind":"event","listener":7,"event":"app-visibility","payload":true}');
    window.__quorvel?.receive({ kind: 'event', listener: 99, event: 'app-visibility', payload: 'outro' });
    window.__quorvel?.receive({ kind: 'event', listener: 7, event: 'session-ended', payload: 'nome errado' });
    window.__quorvel?.receive('não é JSON');
    expect(seen).toEqual([false, true]);
  });
});

describe('detectCarrier', () => {
  test('the shell handler wins', () => {
    window.webkit = { messageHandlers: { quorvel: webkitHandler(() => '').handler } };
    window.history.replaceState(null, '', '/?quorvel-bridge-token=abc');
    expect(detectCarrier()).toBeInstanceOf(ShellCarrier);
  });

  test('a token in the address picks the test server of the same origin', () => {
    window.history.replaceState(null, '', '/?quorvel-bridge-token=abc#games');
    expect(detectCarrier()).toBeInstanceOf(TestServerCarrier);
  });

  test('neither gives no bridge at all', async () => {
    const carrier = detectCarrier();
    expect(carrier).toBeInstanceOf(AbsentCarrier);
    await expect(new BridgeClient(carrier).invoke('list_tweaks')).rejects.toThrow('Algo deu errado.');
  });
});
