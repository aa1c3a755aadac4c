// A test server that stands in for the desktop shell, speaking the test-server transport of
// BRIDGE.md on loopback: one random token per run, requests answered by handlers given to it,
// native messages delivered through a long poll. It can also serve the built interface with the
// content policy header, as the shell serves its embedded files.
import { createServer } from 'node:http';
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

export const TOKEN_HEADER = 'x-quorvel-token';
const MAX_BODY = 1 << 20;
const KEPT_MESSAGES = 256;
// The answers of the window and application operations, as the shell gives them; any other
// operation is refused.
const OPERATIONS = {
  window: { minimize: null, close: null, startDragging: null, isVisible: true },
  app: { version: '0.9.1', restart: null },
  updater: { check: null },
};

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

function sameToken(given, token) {
  if (typeof given !== 'string') return false;
  const a = Buffer.from(given);
  const b = Buffer.from(token);
  return a.length === b.length && timingSafeEqual(a, b);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new Error('too large'));
        req.destroy();
      } else chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

/**
 * @param {{ root?: string, contentPolicy?: (origin: string) => string, commands?: Record<string, Function>,
 *           pollTimeoutMs?: number }} [options]
 */
export async function startBridgeServer(options = {}) {
  const token = randomBytes(24).toString('hex');
  const commands = new Map(Object.entries(options.commands ?? {}));
  const pollTimeoutMs = options.pollTimeoutMs ?? 20_000;
  /** Every request the page made, in arrival order. */
  const requests = [];
  const listeners = new Map();
  let nextListener = 1;
  let seq = 0;
  let messages = [];
  let waiting = [];
  let origin = '';

  function push(message) {
    messages.push({ seq: ++seq, ...message });
    if (messages.length > KEPT_MESSAGES) messages = messages.slice(-KEPT_MESSAGES);
    const ready = waiting;
    waiting = [];
    for (const wake of ready) wake();
  }

  async function answer(request) {
    switch (request?.kind) {
      case 'invoke': {
        const handler = commands.get(request.cmd);
        if (!handler) return { ok: false, error: `Comando desconhecido: ${request.cmd}` };
        try {
          const value = await handler(request.args ?? {}, api);
          return { ok: true, value: value ?? null };
        } catch (e) {
          return { ok: false, error: typeof e === 'string' ? e : String(e?.message ?? e) };
        }
      }
      case 'listen': {
        const id = nextListener++;
        listeners.set(id, request.event);
        return { ok: true, value: id };
      }
      case 'unlisten':
        listeners.delete(request.id);
        return { ok: true, value: null };
      case 'window':
      case 'app':
      case 'updater': {
        const ops = OPERATIONS[request.kind];
        if (!Object.hasOwn(ops, request.op)) {
          return { ok: false, error: `Operação não permitida: ${request.kind}.${request.op}` };
        }
        return { ok: true, value: ops[request.op] };
      }
      default:
        return null;
    }
  }

  async function serveFile(req, res) {
    if (!options.root || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(404).end();
      return;
    }
    const path = decodeURIComponent(new URL(req.url, origin).pathname);
    const rel = normalize(path === '/' ? '/index.html' : path);
    const file = join(options.root, rel);
    if (!file.startsWith(options.root + sep)) {
      res.writeHead(404).end();
      return;
    }
    let body;
    try {
      body = await readFile(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const headers = {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    };
    if (options.contentPolicy) headers['Content-Security-Policy'] = options.contentPolicy(origin);
    res.writeHead(200, headers).end(req.method === 'HEAD' ? undefined : body);
  }

  async function handle(req, res) {
    if (!req.url.startsWith('/bridge/')) return serveFile(req, res);
    if (req.method !== 'POST') return res.writeHead(405).end();
    if (!sameToken(req.headers[TOKEN_HEADER], token)) return res.writeHead(401).end();
    let body;
    try {
      body = JSON.parse(await readBody(req));
    } catch {
      return res.writeHead(400).end();
    }
    const json = (value) =>
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' }).end(JSON.stringify(value));

    if (req.url === '/bridge/request') {
      requests.push(body);
      const reply = await answer(body);
      return reply ? json(reply) : res.writeHead(400).end();
    }
    if (req.url === '/bridge/messages') {
      const after = Number.isInteger(body?.after) ? body.after : 0;
      const pending = () => messages.filter((m) => m.seq > after);
      if (pending().length === 0) {
        await new Promise((wake) => {
          const done = () => {
            clearTimeout(timer);
            waiting = waiting.filter((w) => w !== done);
            wake();
          };
          const timer = setTimeout(done, pollTimeoutMs);
          waiting.push(done);
          // The request closed when its body was read; only the response tells that the page left.
          res.on('close', done);
        });
      }
      if (res.destroyed) return;
      return json({ messages: pending() });
    }
    res.writeHead(404).end();
  }

  const server = createServer((req, res) => {
    handle(req, res).catch(() => {
      if (!res.headersSent) res.writeHead(500);
      res.end();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;

  const api = {
    origin,
    token,
    requests,
    /** Registers or replaces the handler of a command: its value answers, a thrown string fails. */
    handle(cmd, fn) {
      commands.set(cmd, fn);
    },
    /** Sends an event to every listener registered for it. */
    emit(event, payload) {
      for (const [id, name] of listeners) if (name === event) push({ kind: 'event', listener: id, event, payload });
    },
    sendOnChannel(channel, message) {
      push({ kind: 'channel', channel, message });
    },
    listenerCount(event) {
      return [...listeners.values()].filter((e) => e === event).length;
    },
    close() {
      for (const wake of waiting) wake();
      waiting = [];
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
  return api;
}
