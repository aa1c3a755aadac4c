// Small pieces the tool pages (processes, startup, cleanup) draw their lists with.
import type { ReactNode } from 'react';
import { cx } from './cx';
import './tools.css';

/** A round badge with the first character of a name. */
export function InitialBadge({ name, className }: { name: string; className?: string }) {
  return (
    <span className={cx('initial-badge', className)} aria-hidden>
      {Array.from(name)[0] ?? '?'}
    </span>
  );
}

/** A row of choices of which one is on, announced as a radio group. */
export function Segmented<T extends string>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: T;
  options: readonly { value: T; label: ReactNode }[];
  onChange: (value: T) => void;
}) {
  return (
    <div className="segmented" role="radiogroup" aria-label={label}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          className={cx('segmented-item', o.value === value && 'on')}
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
