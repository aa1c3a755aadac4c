import { CircleAlert, CircleCheck, Info, OctagonAlert, ShieldCheck, TrendingUp, type LucideIcon } from 'lucide-react';
import type { Finding, Severity } from '../lib/types';
import { useScan } from '../providers/ScanProvider';
import { Button } from './controls';
import { cx } from './cx';

/** The icon of each severity; its colours are the style sheet's (critical red, warning amber, info blue, good green). */
export const severityMeta: Record<Severity, { icon: LucideIcon }> = {
  critical: { icon: OctagonAlert },
  warning: { icon: CircleAlert },
  info: { icon: Info },
  good: { icon: CircleCheck },
};

/** One finding of the check-up, with its fix as a button that the scan provider carries out. */
export function FindingCard({ finding, compact = false }: { finding: Finding; compact?: boolean }) {
  const { fixing, fix } = useScan();
  const Icon = severityMeta[finding.severity]?.icon ?? Info;
  const action = finding.fix;
  return (
    <div className={cx('finding', `finding-${finding.severity}`, compact && 'compact')}>
      <Icon size={compact ? 16 : 18} className="finding-icon" aria-hidden />
      <div className="finding-body">
        <div className="finding-title">{finding.title}</div>
        {!compact && finding.detail && <p className="finding-detail">{finding.detail}</p>}
        {finding.impact != null && (
          <span className="finding-impact">
            <TrendingUp size={12} aria-hidden />
            {finding.impact}
          </span>
        )}
      </div>
      {action && (
        <Button
          size="sm"
          variant={finding.severity === 'critical' || action.kind === 'refresh' ? 'primary' : undefined}
          icon={action.kind === 'admin' ? ShieldCheck : undefined}
          title={action.kind === 'admin' ? 'O Windows vai pedir permissão de administrador' : undefined}
          loading={fixing === finding.id}
          onClick={() => void fix(finding)}
          className="finding-fix"
        >
          {action.label}
        </Button>
      )}
    </div>
  );
}
