// The small markdown of the legal documents, parsed in one pass into blocks: headings, tables,
// lists and paragraphs; inside them, **bold** runs and web addresses.

export type Inline = { kind: 'text'; text: string } | { kind: 'bold'; text: string } | { kind: 'link'; url: string };

export type Block =
  | { kind: 'h1'; text: string }
  | { kind: 'h2'; text: string }
  | { kind: 'table'; head: string[]; rows: string[][] }
  | { kind: 'list'; ordered: boolean; items: string[] }
  | { kind: 'p'; text: string };

const LIST_ITEM = /^(- |\d+\. )/;
const TABLE_SEPARATOR = /^\|[|:\-\s]*\|$/;

export function parseMarkdown(source: string): Block[] {
  const lines = source.split(/\r?\n/);
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i] ?? '';
    if (line.trim() === '') {
      i++;
    } else if (line.startsWith('# ')) {
      blocks.push({ kind: 'h1', text: line.slice(2) });
      i++;
    } else if (line.startsWith('## ')) {
      blocks.push({ kind: 'h2', text: line.slice(3) });
      i++;
    } else if (line.startsWith('|')) {
      const rows: string[][] = [];
      while (i < lines.length && (lines[i] ?? '').startsWith('|')) {
        const row = lines[i] ?? '';
        if (!TABLE_SEPARATOR.test(row)) rows.push(row.slice(1, -1).split('|').map((c) => c.trim()));
        i++;
      }
      const [head = [], ...body] = rows;
      blocks.push({ kind: 'table', head, rows: body });
    } else if (LIST_ITEM.test(line)) {
      const items: string[] = [];
      while (i < lines.length && LIST_ITEM.test(lines[i] ?? '')) {
        items.push((lines[i] ?? '').replace(LIST_ITEM, ''));
        i++;
      }
      blocks.push({ kind: 'list', ordered: /^\d/.test(line), items });
    } else {
      blocks.push({ kind: 'p', text: line });
      i++;
    }
  }
  return blocks;
}

const INLINE = /\*\*([^*]+)\*\*|(https?:\/\/[^\s)]+)/g;

export function parseInline(text: string): Inline[] {
  const parts: Inline[] = [];
  let at = 0;
  for (const m of text.matchAll(INLINE)) {
    const start = m.index ?? 0;
    if (start > at) parts.push({ kind: 'text', text: text.slice(at, start) });
    if (m[1] !== undefined) parts.push({ kind: 'bold', text: m[1] });
    else parts.push({ kind: 'link', url: m[2] ?? '' });
    at = start + m[0].length;
  }
  if (at < text.length) parts.push({ kind: 'text', text: text.slice(at) });
  return parts;
}
