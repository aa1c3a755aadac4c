import { describe, expect, test } from 'vitest';
import { dns, ping } from '../testing/records';
import { connectionVerdict, dnsSuggestion, formatLoss, gradeValue, type GradeKind } from './network';

describe('gradeValue', () => {
  test.each<[GradeKind, number | null, boolean, string]>([
    ['ping', 4, true, 'good'],
    ['ping', 5, true, 'good'],
    ['ping', 5.1, true, 'ok'],
    ['ping', 15, true, 'ok'],
    ['ping', 16, true, 'bad'],
    ['ping', 16, false, 'good'],
    ['ping', 40, false, 'good'],
    ['ping', 50, false, 'ok'],
    ['ping', 80, false, 'ok'],
    ['ping', 80.1, false, 'bad'],
    ['jitter', 2, true, 'good'],
    ['jitter', 3, true, 'good'],
    ['jitter', 8, true, 'ok'],
    ['jitter', 8.5, true, 'bad'],
    ['jitter', 5, false, 'good'],
    ['jitter', 12, false, 'ok'],
    ['jitter', 12.1, false, 'bad'],
    ['loss', 0, false, 'good'],
    ['loss', 0.1, false, 'ok'],
    ['loss', 4, true, 'ok'],
    ['loss', 4.1, false, 'bad'],
    ['loss', 100, false, 'bad'],
    ['ping', null, true, 'bad'],
    ['jitter', null, false, 'bad'],
    ['loss', null, false, 'bad'],
  ])('%s %s (router %s) is %s', (kind, value, router, grade) => {
    expect(gradeValue(kind, value, router)).toBe(grade);
  });
});

test.each([
  [0, '0%'],
  [2.4, '2,4%'],
  [2.44, '2,4%'],
  [12, '12%'],
  [100, '100%'],
])('formatLoss(%s) is %s', (value, text) => {
  expect(formatLoss(value)).toBe(text);
});

describe('connectionVerdict', () => {
  const home = 'O problema está dentro de casa';
  const operator = 'O problema parece estar na operadora';
  const good = 'Conexão boa para jogar';
  const router = ping('router', 1, { jitter: 0.5, p95: 2 });

  test.each([
    ['no remote answered', [router, ping('valve', null)], false, 'warn', 'Nenhum servidor de São Paulo respondeu'],
    ['a router with no answer at all (loss 100)', [ping('router', null), ping('valve', 18)], false, 'warn', home],
    ['router loss above 4', [ping('router', 1, { loss: 4.1 }), ping('valve', 18)], false, 'warn', home],
    ['router loss of exactly 4', [ping('router', 1, { loss: 4 }), ping('valve', 18)], false, 'ok', good],
    ['router jitter above 6', [ping('router', 1, { jitter: 6.5 }), ping('valve', 18)], false, 'warn', home],
    ['router p95 above 30', [ping('router', 1, { p95: 31 }), ping('valve', 18)], false, 'warn', home],
    ['router jitter and p95 unknown count as 0', [ping('router', 1, { jitter: null, p95: null }), ping('valve', 18)], false, 'ok', good],
    ['no router row goes straight to the remote rows', [ping('valve', 18, { loss: 8 })], false, 'warn', operator],
    ['one of two remote rows lossy is half', [router, ping('a', 18, { loss: 8 }), ping('b', 20)], false, 'warn', operator],
    ['one of three remote rows lossy is not half', [router, ping('a', 18, { loss: 8 }), ping('b', 20), ping('c', 21)], false, 'ok', good],
    ['shaky remote rows', [router, ping('a', 18, { jitter: 13 }), ping('b', 20, { jitter: 12.5 })], false, 'warn', operator],
    ['best median 58 of 62 and 58', [router, ping('a', 62), ping('b', 58)], false, 'ok', good],
    ['best median above 60', [router, ping('a', 61), ping('b', 90)], false, 'warn', operator],
  ])('%s', (_name, results, isWifi, tone, title) => {
    const verdict = connectionVerdict(results, isWifi);
    expect([verdict.tone, verdict.title]).toEqual([tone, title]);
  });

  test('the words: at home by connection, slow or unsteady operator, good with or without loss', () => {
    const shakyRouter = ping('router', 1, { jitter: 9 });
    expect(connectionVerdict([shakyRouter, ping('a', 18)], true).text).toBe(
      'O Wi-Fi até o roteador está instável: é isso que causa picos e travadas no jogo. Ligue o Modo Partida no Wi-Fi, use a rede de 5 GHz, chegue mais perto do roteador ou, melhor ainda, use um cabo.',
    );
    expect(connectionVerdict([shakyRouter, ping('a', 18)], false).text).toBe(
      'A ligação até o roteador está instável. Confira o cabo de rede e reinicie o roteador.',
    );
    expect(connectionVerdict([router, ping('a', 70), ping('b', 65, { loss: 8 })], false).text).toBe(
      'Sua rede de casa está boa, mas o caminho até São Paulo está lento. Isso não dá para corrigir pelo PC: teste em outro horário e, se continuar, fale com a operadora mostrando estes números.',
    );
    expect(connectionVerdict([router, ping('a', 20, { loss: 8 }), ping('b', 18)], false).text).toContain(
      'está instável. Isso não dá',
    );
    expect(connectionVerdict([router, ping('a', 62), ping('b', 58)], false).text).toBe(
      '58 ms até São Paulo, com oscilação baixa e sem perda de pacotes.',
    );
    expect(connectionVerdict([router, ping('a', 17.5, { loss: 4 }), ping('b', 21)], false).text).toBe(
      '18 ms até São Paulo, com oscilação baixa e perda de pacotes desprezível.',
    );
    expect(connectionVerdict([ping('b', 30), ping('a', 30, { loss: 0 })], false).text).toMatch(/^30 ms/);
  });
});

describe('dnsSuggestion', () => {
  test.each([
    ['current 40, best 24: 16 ms and 40 ≥ 36', [dns('current', 40), dns('cloudflare', 24), dns('google', 30)], 'cloudflare', true],
    ['current 30, best 18: only 12 ms apart', [dns('current', 30), dns('cloudflare', 18)], 'cloudflare', false],
    ['current 100, best 80: 100 is below 1.5 × 80', [dns('current', 100), dns('google', 80)], 'google', false],
    ['current 45, best 30: exactly 15 ms and 1.5 ×', [dns('current', 45), dns('quad9', 30)], 'quad9', true],
    ['a fast current that failed 3 queries', [dns('current', 5, 3), dns('cloudflare', 24)], 'cloudflare', true],
    ['a current that failed 2 queries', [dns('current', 5, 2), dns('cloudflare', 24)], 'cloudflare', false],
    ['a current with no answer', [dns('current', null, 10), dns('cloudflare', 24)], 'cloudflare', true],
    ['no current resolver at all', [dns('cloudflare', 24), dns('google', 20)], 'google', true],
    ['a tie goes to the earlier resolver', [dns('current', 90), dns('cloudflare', 20), dns('google', 20)], 'cloudflare', true],
    ['every public resolver failed', [dns('current', 90), dns('cloudflare', null, 10), dns('google', null, 10)], null, false],
  ])('%s', (_name, results, bestId, suggest) => {
    const s = dnsSuggestion(results);
    expect([s.best?.id ?? null, s.suggest]).toEqual([bestId, suggest]);
  });
});
