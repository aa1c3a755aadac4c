import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { cx } from '../../components/cx';

/** One option of the connection card: its icon in a box, title, description, what follows, a control. */
export function OptionRow({
  icon: Icon,
  title,
  desc,
  control,
  highlighted = false,
  children,
}: {
  icon: LucideIcon;
  title: ReactNode;
  desc: ReactNode;
  control?: ReactNode;
  highlighted?: boolean;
  children?: ReactNode;
}) {
  return (
    <div className="option-row">
      <div className={cx('option-icon', highlighted && 'on')}>
        <Icon size={18} aria-hidden />
      </div>
      <div className="option-text">
        <div className="option-title">{title}</div>
        <p className="option-desc">{desc}</p>
        {children}
      </div>
      {control && <div className="option-control">{control}</div>}
    </div>
  );
}
