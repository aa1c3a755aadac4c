import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, test } from 'vitest';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import { legalDocTitles, fillLegalPlaceholders, type LegalDocId } from '../lib/legal/docs';
import { legalTexts } from '../lib/legal/texts';
import { parseInline, parseMarkdown } from './markdown';
import { MarkdownView } from './MarkdownView';

describe('the legal documents\' markdown', () => {
  test('headings, paragraphs, a table without its separator line, and blank lines skipped', () => {
    const source = '# Título\r\n\n## Seção **um**\nTexto.\n| A | B |\n|:--|--:|\n| 1 | **2** |\n\nFim.';
    expect(parseMarkdown(source)).toEqual([
      { kind: 'h1', text: 'Título' },
      { kind: 'h2', text: 'Seção **um**' },
      { kind: 'p', text: 'Texto.' },
      { kind: 'table', head: ['A', 'B'], rows: [['1', '**2**']] },
      { kind: 'p', text: 'Fim.' },
    ]);
  });

  test('a line "1. a" followed by "- b" is one numbered list of two items; "- " alone starts a bulleted one', () => {
    expect(parseMarkdown('1. a\n- b\ntexto\n- c\n12. d')).toEqual([
      { kind: 'list', ordered: true, items: ['a', 'b'] },
      { kind: 'p', text: 'texto' },
      { kind: 'list', ordered: false, items: ['c', 'd'] },
    ]);
  });

  test('bold runs and web addresses inside a line', () => {
    expect(parseInline('Veja **isto** em https://www.gov.br/anpd) e http://x.co/a.')).toEqual([
      { kind: 'text', text: 'Veja ' },
      { kind: 'bold', text: 'isto' },
      { kind: 'text', text: ' em ' },
      { kind: 'link', url: 'https://www.gov.br/anpd' },
      { kind: 'text', text: ') e ' },
      { kind: 'link', url: 'http://x.co/a.' },
    ]);
  });
});

describe('the legal documents', () => {
  let fake: FakeCarrier;
  beforeEach(() => {
    fake = new FakeCarrier();
    setBridge(fake);
    fake.handle('open_external', () => null);
  });

  test.each(Object.keys(legalTexts) as LegalDocId[])('%s: every placeholder filled, drawn as text, its title first', (id) => {
    const text = fillLegalPlaceholders(legalTexts[id]);
    expect(text).not.toMatch(/\{\{|\}\}/);
    expect(text).toContain('21 de outubro de 2026');
    render(<MarkdownView source={text} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toContain(legalDocTitles[id]);
    // A name that ends in a period ("Ltda.") closing a sentence keeps one period, as written.
    expect(document.body.textContent).not.toContain('..');
  });

  test.each([
    ['a name ending in a period, closing a sentence', 'Q Ltda.', 'é de {{NOME}}. Fim', 'é de Q Ltda. Fim'],
    ['the same name inside a sentence', 'Q Ltda.', '**{{NOME}}**, {{DOCUMENTO}}.', '**Q Ltda.**, CNPJ 1.'],
    ['a name without a period, closing a sentence', 'Q S/A', 'é de {{NOME}}.', 'é de Q S/A.'],
  ])('filling %s', (_case, nome, source, filled) => {
    expect(fillLegalPlaceholders(source, { nome, documento: 'CNPJ 1', endereco: 'Rua 1', email: 'a@b.invalid' })).toBe(filled);
  });

  test('a link opens through the native side, never in the window', () => {
    render(<MarkdownView source="Reclame em https://www.gov.br/anpd" />);
    fireEvent.click(screen.getByRole('link', { name: 'https://www.gov.br/anpd' }));
    expect(fake.invocations()).toEqual([{ cmd: 'open_external', args: { target: 'https://www.gov.br/anpd' } }]);
  });

  test('markup in the text stays text', () => {
    render(<MarkdownView source="<b>não</b> **sim**" />);
    expect(screen.getByText('<b>não</b>', { exact: false })).toBeInTheDocument();
    expect(document.querySelector('b')).toBeNull();
    expect(document.querySelector('strong')?.textContent).toBe('sim');
  });
});
