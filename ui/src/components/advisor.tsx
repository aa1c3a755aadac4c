// What the two advisor pages (BIOS and overclock) share: their reads, the hardware card, and the
// banner about the bottleneck of the most recently measured game.
import { Info } from 'lucide-react';
import type { ReactNode } from 'react';
import { bottleneckTexts, latestBottleneck, type BottleneckKind } from '../analysis/bottleneck';
import { effectiveRefreshHz } from '../analysis/display';
import { api } from '../lib/api';
import type { HardwareReport, SessionSummary } from '../lib/types';
import { useQuery } from '../providers/useQuery';
import { cx } from './cx';
import { Banner } from './display';
import './tools.css';
import './advisor.css';

/** The bottleneck of the most recently measured game, for the banner: its kind, the game, its title. */
export interface AdvisorBottleneck {
  kind: BottleneckKind;
  game: string;
  title: string;
}

/** What the game panel's bottleneck card says of the game measured last, or null when none was. */
export function latestAdvisorBottleneck(
  summaries: readonly SessionSummary[],
  refreshHz: number,
): AdvisorBottleneck | null {
  const b = latestBottleneck(summaries, refreshHz);
  if (!b?.game) return null;
  return { kind: b.kind, game: b.game, title: bottleneckTexts(b).title };
}

export interface AdvisorData {
  /** Null until the hardware report is read, and for good when reading it failed. */
  report: HardwareReport | null;
  bottleneck: AdvisorBottleneck | null;
}

/** The hardware report, the session summaries and the monitor's refresh rate, read once per visit. */
export function useAdvisorData(): AdvisorData {
  const hardware = useQuery(api.getHardware);
  const sessions = useQuery(api.listSessions);
  const latency = useQuery(api.getLatencyContext);
  // A refresh rate that cannot be read counts as 60 Hz; one still on its way is waited for.
  const bottleneck =
    sessions.data && !latency.loading
      ? latestAdvisorBottleneck(sessions.data, effectiveRefreshHz(latency.data?.refreshHz))
      : null;
  return { report: hardware.data, bottleneck };
}

export interface HardwareCell {
  label: string;
  value: ReactNode;
  detail: ReactNode;
  tone?: 'green' | 'red';
}

/** The PC's parts that an advisor page reasons about, side by side. */
export function HardwareCard({ cells }: { cells: readonly HardwareCell[] }) {
  return (
    <section className={cx('card hw-card', `hw-cols-${cells.length}`)}>
      {cells.map((c) => (
        <div key={c.label} className="hw-cell">
          <div className="hw-label">{c.label}</div>
          <div className={cx('hw-value', c.tone && `tone-${c.tone}`)}>{c.value}</div>
          <div className="hw-detail">{c.detail}</div>
        </div>
      ))}
    </section>
  );
}

/** "No {game}: {title}." in bold, then what the bottleneck means for this page. */
export function BottleneckBanner({
  bottleneck,
  tone,
  children,
}: {
  bottleneck: AdvisorBottleneck;
  tone: 'info' | 'warn' | 'ok';
  children: ReactNode;
}) {
  return (
    <Banner tone={tone} icon={Info} className="advisor-banner">
      <b>
        No {bottleneck.game}: {bottleneck.title.toLowerCase()}.
      </b>{' '}
      {children}
    </Banner>
  );
}

/** Numbered steps in a section that opens and closes. */
export function StepsSection({ title, steps, open = false }: { title: string; steps: readonly string[]; open?: boolean }) {
  return (
    <details className="steps" open={open}>
      <summary>{title}</summary>
      <ol>
        {steps.map((s, i) => (
          <li key={i}>{s}</li>
        ))}
      </ol>
    </details>
  );
}
