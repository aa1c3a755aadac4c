import { describe, expect, test } from 'vitest';
import { hashFor, parseHash } from './nav';

describe('parseHash', () => {
  test.each([
    ['a page and a section', '#games/steam:730', { page: 'games', section: 'steam:730' }],
    ['a page alone', '#tweaks', { page: 'tweaks', section: null }],
    ['only the first two pieces count', '#settings/a/b', { page: 'settings', section: 'a' }],
    ['an empty section is none', '#settings/', { page: 'settings', section: null }],
    ['an unknown page opens the dashboard', '#nothing', { page: 'dashboard', section: null }],
    ['an unknown page drops its section', '#nothing/x', { page: 'dashboard', section: null }],
    ['an empty fragment opens the dashboard', '', { page: 'dashboard', section: null }],
    ['the page id is case-sensitive', '#Games', { page: 'dashboard', section: null }],
  ])('%s', (_name, hash, state) => {
    expect(parseHash(hash)).toEqual(state);
  });

  test('reads the address by default', () => {
    window.history.replaceState(null, '', '/#ping/dns');
    expect(parseHash()).toEqual({ page: 'ping', section: 'dns' });
  });

  test.each([
    ['games', 'steam:730', '#games/steam:730'],
    ['settings', null, '#settings'],
    ['dashboard', undefined, '#dashboard'],
  ] as const)('hashFor(%s, %s) is %s, which reads back the same', (page, section, hash) => {
    expect(hashFor(page, section)).toBe(hash);
    expect(parseHash(hash)).toEqual({ page, section: section ?? null });
  });
});
