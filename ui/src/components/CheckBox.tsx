import { Check } from 'lucide-react';
import type { ReactNode } from 'react';
import { cx } from './cx';

interface CheckBoxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** The label; buttons inside it keep their own clicks. */
  children: ReactNode;
  className?: string;
}

/** A checkbox drawn by the style sheet, its text as its label. */
export function CheckBox({ checked, onChange, children, className }: CheckBoxProps) {
  return (
    <label className={cx('check-row', className)}>
      <span className="check">
        <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
        <Check size={12} strokeWidth={3} className="check-mark" aria-hidden />
      </span>
      <span className="check-text">{children}</span>
    </label>
  );
}
