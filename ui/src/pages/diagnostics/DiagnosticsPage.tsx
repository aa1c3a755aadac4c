import { Heart, RefreshCw } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button, PageHeader } from '../../components';
import { cx } from '../../components/cx';
import { FindingCard } from '../../components/FindingCard';
import { RingGauge } from '../../components/gauges';
import type { Finding, ScanReport } from '../../lib/types';
import { useScan } from '../../providers/ScanProvider';
import './diagnostics.css';
import { ScanningCard } from './ScanningCard';

export interface FindingGroups {
  urgent: Finding[];
  suggestions: Finding[];
  fine: Finding[];
  healthIssues: Finding[];
  healthFine: Finding[];
  problemCount: number;
}

/** The report's findings as the page groups them, each group in report order. */
export function groupFindings(report: ScanReport): FindingGroups {
  const health = report.findings.filter((f) => f.category === 'health');
  const others = report.findings.filter((f) => f.category !== 'health');
  const urgent = others.filter((f) => f.severity === 'critical' || f.severity === 'warning');
  const healthIssues = health.filter((f) => f.severity !== 'good');
  return {
    urgent,
    suggestions: others.filter((f) => f.severity === 'info'),
    fine: others.filter((f) => f.severity === 'good'),
    healthIssues,
    healthFine: health.filter((f) => f.severity === 'good'),
    problemCount: urgent.length + healthIssues.length,
  };
}

export function summaryTitle(problemCount: number): string {
  if (problemCount === 0) return 'Nenhum problema importante';
  return problemCount === 1 ? '1 problema encontrado' : `${problemCount} problemas encontrados`;
}

function Section({ title, note, className, children }: { title: ReactNode; note?: string; className?: string; children: ReactNode }) {
  return (
    <section className={cx('diag-section', className)}>
      <h2 className="section-title">{title}</h2>
      {note && <p className="diag-section-note">{note}</p>}
      {children}
    </section>
  );
}

const cards = (findings: Finding[], compact = false) =>
  // Ids repeat within a report (one finding per adapter or link), so the key adds the place.
  findings.map((f, i) => <FindingCard key={`${i}:${f.id}`} finding={f} compact={compact} />);

/** The whole check-up, grouped, with a scan animation while the first report is computed. */
export default function DiagnosticsPage() {
  const { report, scanning, rescan } = useScan();
  return (
    <div className="page diagnostics">
      <PageHeader
        title="Diagnóstico"
        subtitle="O Quorvel examina hardware, monitor, discos e Windows para achar o que realmente derruba o seu FPS, e mostra como corrigir."
        actions={
          <Button disabled={scanning} aria-busy={scanning || undefined} onClick={() => void rescan()}>
            <RefreshCw size={16} className={cx(scanning && 'spin')} aria-hidden />
            Analisar de novo
          </Button>
        }
      />
      {report ? <Report report={report} scanning={scanning} /> : scanning && <ScanningCard />}
    </div>
  );
}

function Report({ report, scanning }: { report: ScanReport; scanning: boolean }) {
  const { urgent, suggestions, fine, healthIssues, healthFine, problemCount } = groupFindings(report);
  return (
    <>
      <section className="card diag-summary">
        <RingGauge value={report.score} size={110} thickness={9} gradient>
          <div className="diag-score">{report.score}</div>
        </RingGauge>
        <div className="diag-summary-text">
          <div className="eyebrow">Quorvel Score</div>
          <div className="diag-summary-title">{summaryTitle(problemCount)}</div>
          <div className="diag-summary-line">
            <span className="diag-summary-counts">
              {report.model && `${report.model} · `}
              {suggestions.length} sugestões · {fine.length} itens em ordem
            </span>
            {scanning && (
              <span className="diag-updating">
                <RefreshCw size={13} className="spin" aria-hidden /> Atualizando…
              </span>
            )}
          </div>
        </div>
      </section>

      {urgent.length > 0 && (
        <Section title="Custando FPS agora">
          <div className="finding-list">{cards(urgent)}</div>
        </Section>
      )}
      {healthIssues.length + healthFine.length > 0 && (
        <Section
          title={
            <>
              <Heart size={16} className="diag-health-icon" aria-hidden />
              Saúde do PC
            </>
          }
          note="Travamentos, erros de hardware e correções de fábrica que os otimizadores comuns não olham."
        >
          <div className="finding-list">
            {cards(healthIssues)}
            {cards(healthFine, true)}
          </div>
        </Section>
      )}
      {suggestions.length > 0 && (
        <Section title="Pode melhorar">
          <div className="finding-list">{cards(suggestions)}</div>
        </Section>
      )}
      {fine.length > 0 && (
        <Section title="Em ordem">
          <div className="finding-grid">{cards(fine, true)}</div>
        </Section>
      )}
    </>
  );
}
