import { Eye, EyeOff, Lock } from 'lucide-react';
import { useState } from 'react';
import { IconInput } from './controls';

interface PasswordFieldProps {
  /** Shown in the empty field and read out as its name. */
  label: string;
  value: string;
  onChange: (text: string) => void;
  autoComplete?: 'current-password' | 'new-password';
  autoFocus?: boolean;
  className?: string;
}

/** A password input with a button that shows or hides what was typed. */
export function PasswordField({ label, value, onChange, autoComplete, autoFocus, className }: PasswordFieldProps) {
  const [shown, setShown] = useState(false);
  return (
    <IconInput
      icon={Lock}
      type={shown ? 'text' : 'password'}
      placeholder={label}
      value={value}
      onChange={onChange}
      autoComplete={autoComplete}
      autoFocus={autoFocus}
      className={className}
      trailing={
        <button
          type="button"
          className="icon-input-trailing"
          aria-label={shown ? 'Esconder senha' : 'Mostrar senha'}
          title={shown ? 'Esconder senha' : 'Mostrar senha'}
          onClick={() => setShown((s) => !s)}
        >
          {shown ? <EyeOff size={16} aria-hidden /> : <Eye size={16} aria-hidden />}
        </button>
      }
    />
  );
}
