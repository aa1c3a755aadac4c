// The drawings of the live figures: the score ring, the two-minute sparkline and the meter tile.
import { Thermometer, type LucideIcon } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { DASH } from '../lib/format';
import { cx } from './cx';

export interface RingGeometry {
  radius: number;
  circumference: number;
  /** The value drawn: 0 to 100 (0 for none). */
  shown: number;
  dashOffset: number;
}

export function ringGeometry(value: number | null, size: number, thickness: number): RingGeometry {
  const radius = (size - thickness) / 2;
  const circumference = 2 * Math.PI * radius;
  const shown = value == null || !Number.isFinite(value) ? 0 : Math.min(100, Math.max(0, value));
  return { radius, circumference, shown, dashOffset: circumference * (1 - shown / 100) };
}

interface RingGaugeProps {
  value: number | null;
  color?: string;
  size?: number;
  thickness?: number;
  gradient?: boolean;
  children?: ReactNode;
  className?: string;
}

export function RingGauge({
  value,
  color = 'var(--accent)',
  size = 64,
  thickness = 7,
  gradient = false,
  children,
  className,
}: RingGaugeProps) {
  const gradientId = useId();
  const { radius, circumference, shown, dashOffset } = ringGeometry(value, size, thickness);
  const c = size / 2;
  return (
    <div className={cx('ring', className)} style={{ width: size, height: size }}>
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} role="img" aria-label={`${Math.round(shown)}%`}>
        {gradient && (
          <defs>
            <linearGradient id={gradientId} x1="0" y1="0" x2="1" y2="1">
              <stop offset="0%" className="ring-stop-from" />
              <stop offset="100%" className="ring-stop-to" />
            </linearGradient>
          </defs>
        )}
        <circle cx={c} cy={c} r={radius} fill="none" strokeWidth={thickness} className="ring-track" />
        {/* Nothing to draw at 0: a round cap alone would still show as a dot. */}
        {shown > 0 && (
          <circle
            cx={c}
            cy={c}
            r={radius}
            fill="none"
            strokeWidth={thickness}
            strokeLinecap="round"
            strokeDasharray={circumference}
            strokeDashoffset={dashOffset}
            transform={`rotate(-90 ${c} ${c})`}
            className={cx('ring-value', gradient && 'ring-animated')}
            style={{ stroke: gradient ? `url(#${gradientId})` : color }}
          />
        )}
      </svg>
      {children != null && <div className="ring-center">{children}</div>}
    </div>
  );
}

const SPARK_WIDTH = 300;
const SPARK_HEIGHT = 56;

const fix1 = (n: number) => n.toFixed(1);

/** The line and the area under it, in a 300 x 56 drawing; null with fewer than two values. */
export function sparklinePaths(
  values: readonly (number | null)[],
  points = 60,
): { line: string; area: string } | null {
  const kept = values.slice(-points);
  if (kept.length < 2 || points < 2) return null;
  const step = SPARK_WIDTH / (points - 1);
  // Right-aligned: the newest value always sits at the right edge.
  const start = (points - kept.length) * step;
  const coords = kept.map((v, i) => [start + i * step, 52 - ((v ?? 0) / 100) * 48] as const);
  const line = coords.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${fix1(x)} ${fix1(y)}`).join(' ');
  const area = `${line} L${SPARK_WIDTH} ${SPARK_HEIGHT} L${fix1(start)} ${SPARK_HEIGHT} Z`;
  return { line, area };
}

export function Sparkline({
  values,
  color,
  points = 60,
  className,
}: {
  values: readonly (number | null)[];
  color: string;
  points?: number;
  className?: string;
}) {
  const gradientId = useId();
  const paths = sparklinePaths(values, points);
  return (
    <svg
      className={cx('sparkline', className)}
      viewBox={`0 0 ${SPARK_WIDTH} ${SPARK_HEIGHT}`}
      preserveAspectRatio="none"
      aria-hidden
    >
      {paths && (
        <>
          <defs>
            <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" style={{ stopColor: color, stopOpacity: 0.3 }} />
              <stop offset="100%" style={{ stopColor: color, stopOpacity: 0 }} />
            </linearGradient>
          </defs>
          <path d={paths.area} style={{ fill: `url(#${gradientId})` }} />
          <path
            d={paths.line}
            fill="none"
            strokeWidth={1.8}
            strokeLinejoin="round"
            vectorEffect="non-scaling-stroke"
            style={{ stroke: color }}
          />
        </>
      )}
    </svg>
  );
}

/** From this temperature on, a reading is shown in red. */
const HOT_C = 85;

interface MeterTileProps {
  label: string;
  icon: LucideIcon;
  value: number | null;
  detail: string;
  color: string;
  history: readonly (number | null)[];
  temp: number | null;
}

export function MeterTile({ label, icon: Icon, value, detail, color, history, temp }: MeterTileProps) {
  const shownValue = value != null && Number.isFinite(value) ? Math.round(value) : null;
  return (
    <div className="meter">
      <div className="meter-head">
        <Icon size={15} aria-hidden style={{ color }} />
        <span className="meter-label">{label}</span>
        {temp != null && (
          <span className={cx('meter-temp', temp >= HOT_C && 'hot')}>
            <Thermometer size={13} aria-hidden />
            {Math.round(temp)}°C
          </span>
        )}
      </div>
      <div className="meter-value">
        {shownValue == null ? (
          DASH
        ) : (
          <>
            {shownValue}
            <small>%</small>
          </>
        )}
      </div>
      <div className="meter-detail" title={detail}>
        {detail}
      </div>
      <Sparkline values={history} color={color} />
    </div>
  );
}
