import { Cpu, HardDrive, KeyRound, LifeBuoy, MemoryStick, MonitorCog, RefreshCw, type LucideIcon } from 'lucide-react';
import { Badge, Banner, PageHeader, Skeleton } from '../../components';
import { BottleneckBanner, HardwareCard, StepsSection, useAdvisorData, type AdvisorBottleneck } from '../../components/advisor';
import {
  biosChecks,
  biosDateText,
  enterKeys,
  pickBiosGuide,
  shortCpuName,
  statusChips,
  type BiosCheck,
  type BiosGuide,
  type BiosIcon,
} from '../../analysis/bios';
import { DASH } from '../../lib/format';
import type { HardwareReport } from '../../lib/types';

const ICONS: Record<BiosIcon, LucideIcon> = {
  'memory-stick': MemoryStick,
  'monitor-cog': MonitorCog,
  'processor-chip': Cpu,
  'refresh-cw': RefreshCw,
  'key-round': KeyRound,
};

const BANNER_TEXT: Record<AdvisorBottleneck['kind'], string> = {
  cpu: 'Os ajustes desta aba (memória principalmente) são os que mais ajudam no seu caso.',
  gpu: 'A aba Overclock vai ajudar mais que esta no seu caso.',
  capped: 'Veja o Detetive de gargalo no painel do jogo.',
  mixed: 'Veja o Detetive de gargalo no painel do jogo.',
};

function hardwareCells(r: HardwareReport, guide: BiosGuide | null) {
  const gpu = r.gpus[0];
  return [
    {
      label: 'Placa-mãe',
      value: `${guide?.name ?? r.boardMaker} ${r.boardModel}`,
      detail: `BIOS ${r.biosVersion}${r.biosDate ? ` · ${biosDateText(r.biosDate)}` : ''}`,
    },
    {
      label: 'Processador',
      value: shortCpuName(r.cpu),
      detail: `${r.cores} núcleos · ${r.threads} threads`,
    },
    {
      // A PC whose memory query fails reports no modules and 0 GB: that is not known, not nothing.
      label: 'Memória',
      value: r.ramTotalGb > 0 ? `${r.ramTotalGb} GB ${r.ramKind}`.trim() : DASH,
      detail: r.sticks.length > 0 ? r.sticks.map((s) => `${s.sizeGb} GB a ${s.runningMhz} MHz`).join(' + ') : DASH,
    },
    {
      label: 'Placa de vídeo',
      value: gpu?.name ?? 'Integrada',
      detail: gpu ? `${gpu.vramGb} GB` : 'Sem placa dedicada',
    },
  ];
}

function CheckCard({ check, guide }: { check: BiosCheck; guide: BiosGuide | null }) {
  const Icon = ICONS[check.icon];
  const chip = statusChips[check.status];
  return (
    <section className="card advisor-card bios-check" data-check={check.id}>
      <div className="advisor-card-icon">
        <Icon size={18} aria-hidden />
      </div>
      <div className="advisor-card-body">
        <div className="advisor-card-title">
          {check.title}
          <Badge tone={chip.tone ?? undefined}>{chip.text}</Badge>
        </div>
        <p className="advisor-card-text">{check.text}</p>
        {check.gain && <div className="advisor-card-gain">Ganho esperado: {check.gain}</div>}
        {check.steps && check.steps.length > 0 && (
          <StepsSection
            title={check.brandSteps && guide ? `Como fazer na sua placa ${guide.name}` : 'Como fazer'}
            steps={check.steps}
          />
        )}
      </div>
    </section>
  );
}

/** What is worth changing in this PC's BIOS, with the menu paths of its board. Changes nothing. */
export default function BiosPage() {
  const { report, bottleneck } = useAdvisorData();
  const guide = report ? pickBiosGuide(report.boardBrand, report.chipset) : null;

  return (
    <div className="page bios-page">
      <PageHeader
        title="BIOS"
        subtitle="O que dá para mudar na BIOS do seu PC para ganhar FPS, com o passo a passo da sua placa-mãe. O Quorvel não mexe na BIOS sozinho (isso exigiria um driver que dá banimento): ele mostra o caminho e a Prova Real mede o resultado."
      />
      {report === null ? (
        <div className="advisor-stack" aria-busy="true">
          <Skeleton height={90} />
          <Skeleton height={120} />
          <Skeleton height={120} />
        </div>
      ) : (
        <div className="advisor-stack">
          <HardwareCard cells={hardwareCells(report, guide)} />
          {bottleneck && (
            <BottleneckBanner bottleneck={bottleneck} tone={bottleneck.kind === 'cpu' ? 'warn' : 'info'}>
              {BANNER_TEXT[bottleneck.kind]}
            </BottleneckBanner>
          )}
          {(report.isLaptop || report.boardBrand === 'oem') && (
            <Banner icon={LifeBuoy}>
              <b>{report.isLaptop ? 'Notebook' : 'PC de marca'}:</b> a BIOS desses aparelhos costuma ter poucas opções
              (às vezes nenhuma das abaixo). Atualizar a BIOS pelo app do fabricante e usar o modo Desempenho costumam
              ser o que dá para fazer.
            </Banner>
          )}
          {guide && (
            <section className="card bios-keys">
              <b>Na sua placa {guide.name}:</b> entrar na BIOS: {enterKeys(guide)} · voltar tudo ao padrão:{' '}
              {guide.defaults}
              {guide.search && ` · buscar uma opção: ${guide.search}`}. Também dá para entrar pelo Windows:
              Configurações &gt; Sistema &gt; Recuperação &gt; Inicialização avançada &gt; Reiniciar agora &gt; Solução
              de problemas &gt; Opções avançadas &gt; Configurações de Firmware UEFI.
            </section>
          )}
          {biosChecks(report, guide).map((check) => (
            <CheckCard key={check.id} check={check} guide={guide} />
          ))}
          <section className="card">
            <h2 className="card-title">
              <HardDrive size={15} aria-hidden /> Antes e depois de mexer na BIOS
            </h2>
            <ul className="advisor-list">
              <li>
                <b>Mude uma coisa por vez</b> e jogue 2 ou 3 partidas: a Prova Real, no painel do jogo, mostra se deu
                FPS de verdade.
              </li>
              <li>
                <b>O PC não ligou depois de mudar?</b> Desligue da tomada, espere 30 segundos e ligue de novo. Muitas
                placas voltam ao padrão sozinhas depois de algumas tentativas. Se não voltar, use o botão ou o jumper
                "Clear CMOS" (veja o manual da placa).
              </li>
              <li>
                <b>Nunca</b> instale BIOS de site que não seja o do fabricante da sua placa.
              </li>
            </ul>
          </section>
        </div>
      )}
    </div>
  );
}
