import { CircleCheck, Info, TriangleAlert, type LucideIcon } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';
import { cx } from './cx';

interface Common {
  className?: string;
  children?: ReactNode;
}

export function Badge({ tone, title, className, children }: Common & {
  tone?: 'accent' | 'green' | 'amber' | 'red' | 'solid';
  title?: string;
}) {
  return (
    <span className={cx('badge', tone && `badge-${tone}`, className)} title={title}>
      {children}
    </span>
  );
}

export function PageHeader({ title, subtitle, actions, className, children }: Common & {
  title: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
}) {
  return (
    <header className={cx('page-header', className)}>
      <div className="page-header-text">
        <h1>{title}</h1>
        {subtitle && <p className="page-subtitle">{subtitle}</p>}
        {children}
      </div>
      {actions && <div className="page-header-actions">{actions}</div>}
    </header>
  );
}

export function EmptyState({ icon: Icon, title, text, className, children }: Common & {
  icon?: LucideIcon;
  title: ReactNode;
  text?: ReactNode;
}) {
  return (
    <div className={cx('empty-state', className)}>
      {Icon && <Icon size={28} className="empty-state-icon" aria-hidden />}
      <div className="empty-state-title">{title}</div>
      {text && <p className="empty-state-text">{text}</p>}
      {children}
    </div>
  );
}

const BANNER_ICON = { info: Info, warn: TriangleAlert, ok: CircleCheck } as const;

export function Banner({ tone = 'info', icon, className, children }: Common & {
  tone?: 'info' | 'warn' | 'ok';
  icon?: LucideIcon;
}) {
  const Icon = icon ?? BANNER_ICON[tone];
  return (
    <div className={cx('banner', `banner-${tone}`, className)}>
      <Icon size={18} className="banner-icon" aria-hidden />
      <div className="banner-body">{children}</div>
    </div>
  );
}

export function Skeleton({ height = 16, className }: { height?: number | string; className?: string }) {
  return <div className={cx('skeleton', className)} style={{ height }} aria-hidden />;
}

export function ProgressBar({ value, color, className }: { value: number; color?: string; className?: string }) {
  const shown = Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
  const fill: CSSProperties = { width: `${shown}%` };
  if (color) fill.background = color;
  return (
    <div
      className={cx('progress', className)}
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(shown)}
    >
      <div className="progress-fill" style={fill} />
    </div>
  );
}

export function SettingGroup({ title, danger = false, className, children }: Common & {
  title: ReactNode;
  danger?: boolean;
}) {
  return (
    <section className={cx('setting-group', danger && 'danger', className)}>
      <h2 className="setting-group-title">{title}</h2>
      <div className="setting-group-rows">{children}</div>
    </section>
  );
}

export function SettingRow({ title, desc, control, className, children }: Common & {
  title: ReactNode;
  desc?: ReactNode;
  control?: ReactNode;
}) {
  return (
    <div className={cx('setting-row', className)}>
      <div className="setting-row-text">
        <div className="setting-row-title">{title}</div>
        {desc && <div className="setting-row-desc">{desc}</div>}
        {children}
      </div>
      {control && <div className="setting-row-control">{control}</div>}
    </div>
  );
}
