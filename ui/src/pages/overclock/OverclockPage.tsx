import { Activity, Ban, Cpu, Flame, Laptop, ShieldCheck } from 'lucide-react';
import { Badge, Banner, PageHeader, Skeleton } from '../../components';
import { BottleneckBanner, HardwareCard, StepsSection, useAdvisorData, type AdvisorBottleneck } from '../../components/advisor';
import { overclockGuides } from '../../analysis/overclock';
import type { HardwareReport } from '../../lib/types';
import { useNav } from '../../providers/NavProvider';

const BANNER_TEXT: Record<AdvisorBottleneck['kind'], string> = {
  gpu: 'O overclock da placa de vídeo é exatamente o que ajuda no seu caso.',
  cpu: 'Overclock da placa de vídeo quase não vai mudar o FPS. A aba BIOS (memória) ajuda mais.',
  capped: 'Seu FPS está travado num limite: overclock não aumenta um FPS travado.',
  mixed: 'Os dois lados ajudam um pouco: overclock da placa e a memória (aba BIOS).',
};

function hardwareCells(r: HardwareReport) {
  const gpu = r.gpus[0];
  const stable = r.gpuResets7d === 0;
  return [
    {
      label: 'Placa de vídeo',
      value: gpu?.name ?? 'Só a integrada',
      detail: gpu ? `${gpu.vramGb} GB de memória de vídeo` : 'Sem placa dedicada',
    },
    {
      label: 'Estabilidade (7 dias)',
      value: stable ? 'Nenhum travamento' : `${r.gpuResets7d} travamento(s) do driver`,
      detail: stable ? 'Pode testar um overclock com tranquilidade' : 'Se você fez overclock, desfaça um passo',
      tone: stable ? ('green' as const) : ('red' as const),
    },
    {
      label: 'Ganho esperado',
      value: '2% a 8% de FPS',
      detail: 'Undervolt: mesmo FPS, menos calor',
    },
  ];
}

/** The official ways to get more out of the graphics card, and what never to use. Changes nothing. */
export default function OverclockPage() {
  const { report, bottleneck } = useAdvisorData();
  const { navigate } = useNav();

  return (
    <div className="page overclock-page">
      <PageHeader
        title="Overclock"
        subtitle="Mais FPS da sua placa de vídeo pelos caminhos oficiais da NVIDIA, AMD e Intel, sem risco de banimento. O Quorvel confere se ficou estável e a Prova Real mostra o ganho."
      />
      {report === null ? (
        <div className="advisor-stack" aria-busy="true">
          <Skeleton height={90} />
          <Skeleton height={160} />
        </div>
      ) : (
        <div className="advisor-stack">
          <HardwareCard cells={hardwareCells(report)} />
          {bottleneck && (
            <BottleneckBanner bottleneck={bottleneck} tone={bottleneck.kind === 'gpu' ? 'ok' : 'warn'}>
              {BANNER_TEXT[bottleneck.kind]}
            </BottleneckBanner>
          )}
          {report.gpus.length === 0 && (
            <Banner>
              <b>Sem placa de vídeo dedicada.</b> Overclock da placa integrada quase não dá FPS. O que mais ajuda é a
              memória em dual channel (veja a aba BIOS).
            </Banner>
          )}
          {overclockGuides(report).map((g) => (
            <section key={g.title} className="card advisor-card oc-guide">
              <div className="advisor-card-icon">
                <Flame size={18} aria-hidden />
              </div>
              <div className="advisor-card-body">
                <div className="advisor-card-title">
                  {g.title}
                  <Badge tone={g.badge.startsWith('Oficial') ? 'green' : undefined}>{g.badge}</Badge>
                </div>
                <p className="advisor-card-text">{g.text}</p>
                <StepsSection title="Passo a passo" steps={g.steps} open />
                {g.note && <p className="muted small advisor-note">{g.note}</p>}
              </div>
            </section>
          ))}
          {report.isLaptop && (
            <section className="card advisor-card">
              <div className="advisor-card-icon">
                <Laptop size={18} aria-hidden />
              </div>
              <div className="advisor-card-body">
                <div className="advisor-card-title">Notebook</div>
                <p className="advisor-card-text">
                  Em notebook, o que mais rende é jogar na tomada no modo Desempenho (ou Turbo) do app do fabricante e
                  manter as saídas de ar livres. O undervolt do processador foi bloqueado pela Intel na maioria dos
                  notebooks recentes, e o overclock da placa de vídeo costuma esbarrar no calor.
                </p>
              </div>
            </section>
          )}
          <section className="card advisor-card">
            <div className="advisor-card-icon">
              <Activity size={18} aria-hidden />
            </div>
            <div className="advisor-card-body">
              <div className="advisor-card-title">Como saber se ficou estável</div>
              <ul className="advisor-list">
                <li>Jogue pelo menos 30 minutos depois de cada mudança.</li>
                <li>
                  Sinais de que passou do ponto: jogo fechando sozinho, tela preta, pontinhos coloridos na imagem ou a
                  mensagem de que o driver de vídeo parou. Se aparecer, volte um passo.
                </li>
                <li>O Quorvel conta os travamentos do driver aqui em cima e no Diagnóstico.</li>
                <li>A Prova Real, no painel do jogo, mostra se o overclock deu FPS de verdade.</li>
              </ul>
            </div>
          </section>
          <section className="card advisor-card">
            <div className="advisor-card-icon">
              <Cpu size={18} aria-hidden />
            </div>
            <div className="advisor-card-body">
              <div className="advisor-card-title">E o processador?</div>
              <p className="advisor-card-text">
                Overclock e undervolt do processador são feitos na BIOS (PBO e Curve Optimizer nos Ryzen). Programas que
                fazem isso pelo Windows usam drivers que os anti-cheats bloqueiam.
              </p>
              <button type="button" className="advisor-link" onClick={() => navigate('bios')}>
                Abrir a aba BIOS
              </button>
            </div>
          </section>
          <section className="card advisor-card oc-never">
            <div className="advisor-card-icon warn">
              <Ban size={18} aria-hidden />
            </div>
            <div className="advisor-card-body">
              <div className="advisor-card-title">Nunca use (risco de banimento ou de estragar o PC)</div>
              <ul className="advisor-list">
                <li>ThrottleStop e programas com o driver WinRing0: o Windows Defender e vários anti-cheats bloqueiam.</li>
                <li>
                  Overlay do RivaTuner (RTSS) em jogos com anti-cheat forte: ele se injeta no jogo. Prefira o contador de
                  FPS do próprio jogo ou da NVIDIA/AMD.
                </li>
                <li>
                  "Boosters" que prometem dobrar o FPS, BIOS modificadas e versões antigas do Anti-Lag+ da AMD (já deu
                  banimento no CS2).
                </li>
              </ul>
              <div className="advisor-foot">
                <ShieldCheck size={14} aria-hidden /> Os caminhos oficiais acima não mexem nos jogos.
              </div>
            </div>
          </section>
        </div>
      )}
    </div>
  );
}
