// The pages of the app and the navigation state, mirrored in the address's fragment
// ("#games/steam:730"), so a reload opens the same page and section.

/** Every page, in sidebar order. */
export const pageIds = [
  'dashboard',
  'diagnostics',
  'tweaks',
  'games',
  'bios',
  'overclock',
  'processes',
  'startup',
  'cleanup',
  'ping',
  'settings',
] as const;

export type PageId = (typeof pageIds)[number];

export interface NavState {
  page: PageId;
  section: string | null;
}

export function isPageId(value: unknown): value is PageId {
  return typeof value === 'string' && (pageIds as readonly string[]).includes(value);
}

/** Page and section from a fragment ("#page/section/ignored"); an unknown page is the dashboard. */
export function parseHash(hash: string = window.location.hash): NavState {
  const [page, section] = hash.replace(/^#/, '').split('/');
  if (!isPageId(page)) return { page: 'dashboard', section: null };
  return { page, section: section ? section : null };
}

export function hashFor(page: PageId, section?: string | null): string {
  return section ? `#${page}/${section}` : `#${page}`;
}
