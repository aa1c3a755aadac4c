import wordmarkOnDark from '../assets/brand/wordmark-on-dark.svg';
import wordmarkOnLight from '../assets/brand/wordmark-on-light.svg';
import appIcon from '../assets/brand/app-icon.svg';
import { cx } from './cx';

/** Width over height of the wordmark drawing. */
const WORDMARK_RATIO = 97 / 25;

interface LogoProps {
  height?: number;
  /** "light": the wordmark drawn for dark backgrounds, whatever the theme. */
  tone?: 'auto' | 'light';
  className?: string;
}

export function Logo({ height = 20, tone = 'auto', className }: LogoProps) {
  const size = { height, width: Math.round(height * WORDMARK_RATIO * 100) / 100 };
  const cls = cx('logo', className);
  if (tone === 'light') {
    return <img src={wordmarkOnDark} alt="Quorvel" draggable={false} className={cls} style={size} />;
  }
  // Both are in the page; the style sheet shows the one that suits the theme.
  return (
    <span className={cls}>
      <img src={wordmarkOnDark} alt="Quorvel" draggable={false} className="logo-on-dark" style={size} />
      <img src={wordmarkOnLight} alt="Quorvel" draggable={false} className="logo-on-light" style={size} />
    </span>
  );
}

export function AppIcon({ size = 30, className }: { size?: number; className?: string }) {
  return (
    <img
      src={appIcon}
      alt=""
      draggable={false}
      className={cx('app-icon', className)}
      style={{ width: size, height: size, borderRadius: size * 0.22 }}
    />
  );
}
