import { describe, expect, test } from 'vitest';
import {
  formatBytes,
  formatDate,
  formatDuration,
  formatMhz,
  formatMs,
  formatNumber,
  formatPercent,
  formatSignedPercent,
  initials,
  isEmail,
  plural,
} from './format';

describe('formatBytes', () => {
  test.each([
    ['1536 is one and a half KB', 1536, undefined, '1,5 KB'],
    ['1023 stays in bytes', 1023, undefined, '1023 B'],
    ['150 MiB has no decimals at 100 and above', 150 * 1024 * 1024, undefined, '150 MB'],
    ['512 MiB', 512 * 1024 * 1024, undefined, '512 MB'],
    ['120 GiB', 120 * 1024 ** 3, undefined, '120 GB'],
    ['zero bytes', 0, undefined, '0 B'],
    ['two decimals asked for', 1.25 * 1024 ** 3, 2, '1,25 GB'],
    ['stops at TB', 5000 * 1024 ** 4, undefined, '5000 TB'],
    ['null', null, undefined, '—'],
    ['undefined', undefined, undefined, '—'],
    ['NaN', Number.NaN, undefined, '—'],
    ['infinity', Number.POSITIVE_INFINITY, undefined, '—'],
  ])('%s', (_name, value, decimals, expected) => {
    expect(formatBytes(value, decimals)).toBe(expected);
  });
});

describe('formatMhz and formatPercent', () => {
  test.each([
    ['999 MHz', formatMhz(999), '999 MHz'],
    ['4700 MHz in GHz', formatMhz(4700), '4,70 GHz'],
    ['exactly 1000', formatMhz(1000), '1,00 GHz'],
    ['zero MHz is unknown', formatMhz(0), '—'],
    ['missing MHz', formatMhz(null), '—'],
    ['percent rounds', formatPercent(42.5), '43%'],
    ['small negative percent is not "-0%"', formatPercent(-0.2), '0%'],
    ['missing percent', formatPercent(null), '—'],
    ['non-finite percent', formatPercent(Number.NaN), '—'],
  ])('%s', (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe('numbers, plurals and signs', () => {
  test.each([
    ['plural of 1 is singular', plural(1, 'jogo', 'jogos'), '1 jogo'],
    ['plural of 0', plural(0, 'jogo', 'jogos'), '0 jogos'],
    ['plural of 2', plural(2, 'jogo', 'jogos'), '2 jogos'],
    ['plural groups thousands', plural(12345, 'arquivo', 'arquivos'), '12.345 arquivos'],
    ['number without decimals', formatNumber(1234.56), '1.235'],
    ['number with exactly two decimals', formatNumber(3, 2), '3,00'],
    ['signed positive', formatSignedPercent(12.4), '+12%'],
    ['signed zero', formatSignedPercent(0), '+0%'],
    ['signed negative', formatSignedPercent(-7.6), '-8%'],
    ['signed, a fall that rounds to nothing reads as no change', formatSignedPercent(-0.4), '+0%'],
    ['signed, half a percent down rounds away from zero', formatSignedPercent(-0.5), '-1%'],
    ['signed, negative zero', formatSignedPercent(-0), '+0%'],
    ['ms rounds to whole', formatMs(12.6), '13 ms'],
    ['ms keeps at most one decimal', formatMs(3.25, 1), '3,3 ms'],
    ['ms drops a zero decimal', formatMs(3, 1), '3 ms'],
    ['ms of null', formatMs(null), '—'],
  ])('%s', (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe('formatDuration', () => {
  test.each([
    [29, '0 min'],
    [89, '1 min'],
    [3540, '59 min'],
    [3570, '1h 0min'],
    [3900, '1h 5min'],
    [7200, '2h 0min'],
  ])('%i s gives %s', (seconds, expected) => {
    expect(formatDuration(seconds)).toBe(expected);
  });
});

describe('formatDate', () => {
  test('two-digit day, short month and full year in pt-BR', () => {
    expect(formatDate(new Date(2026, 2, 5, 12).getTime())).toBe('05 de mar. de 2026');
  });
  test('an ISO text and an unreadable one', () => {
    expect(formatDate('2026-10-21T12:00:00')).toBe('21 de out. de 2026');
    expect(formatDate('ontem')).toBe('—');
  });
});

describe('initials', () => {
  test.each([
    ['two words', 'Counter Strike 2', 'CS'],
    ['one word', 'valorant', 'V'],
    ['extra blanks', '  maria   da silva ', 'MD'],
    ['accented first letter', 'élio souza', 'ÉS'],
    ['empty', '', '?'],
    ['only blanks', '   ', '?'],
  ])('%s', (_name, name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe('emailPattern', () => {
  test.each([
    ['plain address', 'ana@exemplo.com', true],
    ['trimmed before the test', '  ana@exemplo.com.br ', true],
    ['dot anywhere after the at sign', 'a@b.c.d', true],
    ['no dot after the at sign', 'ana@exemplo', false],
    ['dot right after the at sign', 'ana@.com', false],
    ['dot at the end', 'ana@exemplo.', false],
    ['two at signs', 'ana@x@y.com', false],
    ['blank inside', 'ana maria@x.com', false],
    ['nothing before the at sign', '@x.com', false],
  ])('%s', (_name, text, valid) => {
    expect(isEmail(text)).toBe(valid);
  });
});
