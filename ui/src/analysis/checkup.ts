// Rules over the check-up report that more than one screen reads.
import type { Finding, ScanReport } from '../lib/types';

export function scoreLabel(score: number): string {
  if (score >= 90) return 'Excelente';
  if (score >= 70) return 'Bom';
  if (score >= 45) return 'Regular';
  return 'Precisa de atenção';
}

/** The findings that cost something now: critical and warning, in report order. */
export function problems(report: ScanReport | null): Finding[] {
  return report ? report.findings.filter((f) => f.severity === 'critical' || f.severity === 'warning') : [];
}

/**
 * "What weighs most": the first three problems that a Windows tweak does not settle (those have
 * their own one-click button), problems without a fix included.
 */
export function heaviestProblems(report: ScanReport | null, count = 3): Finding[] {
  return problems(report)
    .filter((f) => f.fix?.kind !== 'tweak')
    .slice(0, count);
}

export function criticalCount(report: ScanReport | null): number {
  return report ? report.findings.filter((f) => f.severity === 'critical').length : 0;
}
