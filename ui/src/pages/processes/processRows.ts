// Which process groups the page shows, and in what order.
import type { PriorityLevel, ProcessGroup } from '../../lib/types';

export type ProcessSort = 'memory' | 'cpu' | 'name';

/** The levels a group can be given, in menu order ("realtime" is only ever reported). */
export const priorityLevels: readonly { level: PriorityLevel; label: string }[] = [
  { level: 'high', label: 'Alta' },
  { level: 'above_normal', label: 'Acima do normal' },
  { level: 'normal', label: 'Normal' },
  { level: 'below_normal', label: 'Abaixo do normal' },
  { level: 'idle', label: 'Baixa' },
];

export function priorityLabel(level: string | null): string | null {
  return priorityLevels.find((p) => p.level === level)?.label ?? null;
}

export interface RowFilter {
  search: string;
  sort: ProcessSort;
  showSystem: boolean;
}

/** Unprotected groups (all with showSystem) whose name holds the search text, sorted as chosen. */
export function visibleGroups(groups: readonly ProcessGroup[], { search, sort, showSystem }: RowFilter): ProcessGroup[] {
  const needle = search.trim().toLowerCase();
  const rows = groups.filter(
    (g) => (showSystem || !g.protected) && (needle === '' || g.name.toLowerCase().includes(needle)),
  );
  // Array sort is stable: equal values keep the order the native side sent.
  switch (sort) {
    case 'memory':
      return rows.sort((a, b) => b.memory - a.memory);
    case 'cpu':
      return rows.sort((a, b) => b.cpu - a.cpu);
    case 'name':
      return rows.sort((a, b) => a.name.localeCompare(b.name, 'pt-BR'));
  }
}
