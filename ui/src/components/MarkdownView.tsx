import { Fragment } from 'react';
import { api } from '../lib/api';
import { parseInline, parseMarkdown } from './markdown';

function InlineText({ text }: { text: string }) {
  return (
    <>
      {parseInline(text).map((part, i) => {
        if (part.kind === 'bold') return <strong key={i}>{part.text}</strong>;
        if (part.kind === 'link') {
          return (
            <a
              key={i}
              href={part.url}
              onClick={(e) => {
                e.preventDefault();
                // The native side opens only the addresses it allows; a refusal is only recorded.
                void api.openUrl(part.url);
              }}
            >
              {part.url}
            </a>
          );
        }
        return <Fragment key={i}>{part.text}</Fragment>;
      })}
    </>
  );
}

/** A legal document drawn from its small markdown; every piece of it is text, never HTML. */
export function MarkdownView({ source, className }: { source: string; className?: string }) {
  return (
    <div className={className}>
      {parseMarkdown(source).map((block, i) => {
        switch (block.kind) {
          case 'h1':
            return <h1 key={i}>{block.text}</h1>;
          case 'h2':
            return (
              <h2 key={i}>
                <InlineText text={block.text} />
              </h2>
            );
          case 'table':
            return (
              <div className="md-table" key={i}>
                <table>
                  <thead>
                    <tr>
                      {block.head.map((cell, c) => (
                        <th key={c}>
                          <InlineText text={cell} />
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {block.rows.map((row, r) => (
                      <tr key={r}>
                        {row.map((cell, c) => (
                          <td key={c}>
                            <InlineText text={cell} />
                          </td>
                        ))}
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            );
          case 'list': {
            const List = block.ordered ? 'ol' : 'ul';
            return (
              <List key={i}>
                {block.items.map((item, n) => (
                  <li key={n}>
                    <InlineText text={item} />
                  </li>
                ))}
              </List>
            );
          }
          case 'p':
            return (
              <p key={i}>
                <InlineText text={block.text} />
              </p>
            );
        }
      })}
    </div>
  );
}
