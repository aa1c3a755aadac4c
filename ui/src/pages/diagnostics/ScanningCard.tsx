import { HardDrive, HeartPulse, MemoryStick, Monitor, MonitorCog, ScanSearch, ShieldCheck, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { cx } from '../../components/cx';

export const scanSteps: readonly { label: string; icon: LucideIcon }[] = [
  { label: 'Memória RAM', icon: MemoryStick },
  { label: 'Monitores', icon: Monitor },
  { label: 'Discos', icon: HardDrive },
  { label: 'Placa de vídeo', icon: MonitorCog },
  { label: 'Windows', icon: ShieldCheck },
  { label: 'Saúde do PC', icon: HeartPulse },
];

const STEP_MS = 850;

/**
 * Shown while the first check-up runs. The steps only pace the wait: they do not follow the real
 * scan, and stop at the last one until the report arrives.
 */
export function ScanningCard() {
  const [step, setStep] = useState(0);
  const last = scanSteps.length - 1;
  useEffect(() => {
    if (step >= last) return;
    const timer = setTimeout(() => setStep((s) => Math.min(s + 1, last)), STEP_MS);
    return () => clearTimeout(timer);
  }, [step, last]);
  return (
    <section className="card scanning-card" aria-busy="true">
      <div className="radar" aria-hidden>
        <span className="radar-sweep" />
        <span className="radar-pulse" />
        <ScanSearch size={30} className="radar-icon" />
      </div>
      <h2 className="scanning-title">Analisando seu PC…</h2>
      <p className="scanning-text">Procurando o que está limitando o seu FPS.</p>
      <ol className="scan-steps">
        {scanSteps.map(({ label, icon: Icon }, i) => (
          <li
            key={label}
            className={cx('scan-step', i < step && 'done', i === step && 'active')}
            aria-current={i === step ? 'step' : undefined}
          >
            <Icon size={14} aria-hidden />
            {label}
          </li>
        ))}
      </ol>
    </section>
  );
}
