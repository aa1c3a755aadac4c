import { BatteryCharging, Cpu, MemoryStick, Monitor, RefreshCw, Thermometer, Zap } from 'lucide-react';
import { heaviestProblems, problems, scoreLabel } from '../../analysis/checkup';
import { isThrottled, onBattery, ramPercent, videoMemoryUsed } from '../../analysis/metrics';
import { Banner, Button } from '../../components';
import { DriftBanners } from '../../components/DriftBanners';
import { FindingCard } from '../../components/FindingCard';
import { MeterTile, RingGauge } from '../../components/gauges';
import { DASH, formatBytes, formatMhz } from '../../lib/format';
import { useMetrics } from '../../providers/MetricsProvider';
import { useNav } from '../../providers/NavProvider';
import { useScan } from '../../providers/ScanProvider';
import { useTweaks } from '../../providers/TweaksProvider';

function heroTitle(count: number | null): string {
  if (count === null) return 'Procurando o que limita seu FPS…';
  if (count === 0) return 'Seu PC está pronto para jogar';
  if (count === 1) return '1 problema está custando FPS';
  return `${count} problemas estão custando FPS`;
}

/**
 * The boost button's label. Until the tweak list has been read (or when reading it failed) nothing
 * is known to be pending, but nothing is known to be done either: no claim that Windows is optimized.
 */
function boostLabel(pending: number | null): string {
  if (pending === null) return 'Quor Boost';
  return pending > 0 ? `Quor Boost (${pending})` : 'Windows otimizado';
}

/** The warnings that follow the live samples: a laptop on battery, a processor held back. */
function SampleBanners() {
  const { latest, history } = useMetrics();
  const throttled = latest !== null && isThrottled(history);
  return (
    <>
      {onBattery(latest) && (
        <Banner tone="warn" icon={BatteryCharging}>
          <b>Notebook na bateria.</b> O Windows limita o desempenho para economizar carga. Ligue na tomada para
          jogar.
        </Banner>
      )}
      {throttled && (
        <Banner tone="warn" icon={Thermometer}>
          <b>Processador limitado agora:</b> rodando a {Math.round(latest?.cpuPerfPct ?? 0)}% da velocidade normal.
          Costuma ser calor ou economia de energia.
        </Banner>
      )}
    </>
  );
}

/** The three live meters with their last two minutes. */
function LiveMeters() {
  const { info, latest, history } = useMetrics();
  return (
    <section className="card dash-meters">
      <MeterTile
        label="Processador"
        icon={Cpu}
        value={latest?.cpuUsage ?? null}
        detail={latest ? formatMhz(latest.cpuMhz) : '…'}
        color="var(--cpu)"
        history={history.map((s) => s.cpuUsage)}
        temp={latest?.cpuTempC ?? null}
      />
      <MeterTile
        label="Memória"
        icon={MemoryStick}
        value={ramPercent(latest)}
        detail={latest ? `${formatBytes(latest.ramUsed)} de ${formatBytes(latest.ramTotal)}` : '…'}
        color="var(--ram)"
        history={history.map((s) => ramPercent(s))}
        temp={null}
      />
      <MeterTile
        label="Placa de vídeo"
        icon={Monitor}
        value={latest?.gpuUsage ?? null}
        detail={latest?.gpuUsage == null ? 'indisponível' : `${formatBytes(videoMemoryUsed(info, latest))} de vídeo`}
        color="var(--gpu)"
        history={history.map((s) => s.gpuUsage)}
        temp={latest?.gpuTempC ?? null}
      />
    </section>
  );
}

/**
 * The start page: score, the one-click boost, warnings, live meters and what weighs most. Only
 * the parts that show the live samples read them, so a new sample every 2 s redraws the meters
 * and the warnings, never the score, the buttons or the findings.
 */
export default function DashboardPage() {
  const { tweaks, pendingRecommended, applyRecommended, bulkBusy } = useTweaks();
  const { report, scanning, rescan } = useScan();
  const { navigate } = useNav();

  const score = report?.score ?? 0;
  const problemCount = report ? problems(report).length : null;
  const top = heaviestProblems(report);
  const pending = pendingRecommended.length;

  const boost = async () => {
    await applyRecommended();
    await rescan();
  };

  return (
    <div className="page dashboard">
      <div className="dash-grid">
        <section className="card dash-hero">
          <RingGauge value={report ? score : null} size={128} thickness={10} gradient>
            <div className="hero-score">{report ? score : DASH}</div>
            <div className="hero-score-label">Score</div>
          </RingGauge>
          <div className="dash-hero-text">
            <div className="eyebrow">{report ? scoreLabel(score) : 'Analisando seu PC…'}</div>
            <h1 className="dash-hero-title">{heroTitle(problemCount)}</h1>
            <div className="dash-hero-actions">
              <Button
                variant="primary"
                icon={Zap}
                loading={bulkBusy}
                disabled={pending === 0}
                title="Aplica de uma vez todas as otimizações recomendadas do Windows"
                onClick={() => void boost()}
              >
                {boostLabel(tweaks === null ? null : pending)}
              </Button>
              <Button variant="ghost" onClick={() => navigate('diagnostics')}>
                Ver diagnóstico
              </Button>
            </div>
          </div>
        </section>

        <div className="dash-banners">
          <DriftBanners />
          <SampleBanners />
        </div>

        <LiveMeters />

        {top.length > 0 && (
          <section className="dash-top">
            <h2 className="section-title">
              O que mais pesa no seu PC {scanning && <RefreshCw size={14} className="spin" aria-hidden />}
            </h2>
            <div className="finding-list">
              {top.map((f, i) => (
                <FindingCard key={`${i}:${f.id}`} finding={f} />
              ))}
            </div>
          </section>
        )}
      </div>
    </div>
  );
}
