import { LoaderCircle, type LucideIcon } from 'lucide-react';
import type { ButtonHTMLAttributes, HTMLAttributes, ReactNode } from 'react';
import { cx } from './cx';

const ICON_SIZE = { sm: 14, md: 16, lg: 18 } as const;

interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: 'primary' | 'ghost' | 'danger';
  size?: 'sm' | 'lg';
  loading?: boolean;
  icon?: LucideIcon;
}

export function Button({
  variant,
  size,
  loading = false,
  icon: Icon,
  disabled,
  className,
  children,
  type = 'button',
  ...rest
}: ButtonProps) {
  const px = ICON_SIZE[size ?? 'md'];
  return (
    <button
      type={type}
      className={cx('btn', variant && `btn-${variant}`, size && `btn-${size}`, className)}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      {...rest}
    >
      {loading ? <LoaderCircle size={px} className="spin" aria-hidden /> : Icon && <Icon size={px} aria-hidden />}
      {children}
    </button>
  );
}

interface ToggleProps {
  value: boolean;
  onChange: (value: boolean) => void;
  disabled?: boolean;
  busy?: boolean;
  label: string;
  className?: string;
}

export function Toggle({ value, onChange, disabled = false, busy = false, label, className }: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={value}
      aria-label={label}
      aria-busy={busy || undefined}
      className={cx('toggle', value && 'on', className)}
      disabled={disabled || busy}
      onClick={() => onChange(!value)}
    >
      <span className="toggle-knob">{busy && <LoaderCircle size={10} className="spin" aria-hidden />}</span>
    </button>
  );
}

interface IconInputProps {
  icon: LucideIcon;
  type?: string;
  placeholder?: string;
  value: string;
  onChange: (text: string) => void;
  autoComplete?: string;
  trailing?: ReactNode;
  autoFocus?: boolean;
  inputMode?: HTMLAttributes<HTMLInputElement>['inputMode'];
  maxLength?: number;
  className?: string;
  'aria-label'?: string;
}

export function IconInput({
  icon: Icon,
  type = 'text',
  placeholder,
  value,
  onChange,
  autoComplete,
  trailing,
  autoFocus,
  inputMode,
  maxLength,
  className,
  'aria-label': ariaLabel,
}: IconInputProps) {
  return (
    <label className={cx('icon-input', className)}>
      <Icon size={16} className="icon-input-icon" aria-hidden />
      <input
        type={type}
        placeholder={placeholder}
        aria-label={ariaLabel ?? placeholder}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        autoComplete={autoComplete}
        autoFocus={autoFocus}
        inputMode={inputMode}
        maxLength={maxLength}
      />
      {trailing}
    </label>
  );
}
