import { Cable, CircleX, Lightbulb, Wifi } from 'lucide-react';
import { PageHeader, Skeleton } from '../../components';
import { api } from '../../lib/api';
import { formatNumber } from '../../lib/format';
import type { NetStatus } from '../../lib/types';
import { useQuery } from '../../providers/useQuery';
import { ConnectionCard } from './ConnectionCard';
import { PingTestCard } from './PingTestCard';
import '../../components/tools.css';
import './ping.css';

const KIND_TITLE: Record<string, string> = { wifi: 'Wi-Fi', ethernet: 'Cabo de rede' };

function ConnectionStatus({ status }: { status: NetStatus | null }) {
  if (!status) return <Skeleton height={44} />;
  const c = status.connection;
  if (c.kind === 'offline') {
    return (
      <div className="net-status">
        <CircleX size={22} className="net-status-icon off" aria-hidden />
        <div>
          <b>Sem conexão com a internet</b>
          <div className="muted">Conecte-se a uma rede para testar.</div>
        </div>
      </div>
    );
  }
  const Icon = c.kind === 'wifi' ? Wifi : Cable;
  return (
    <div className="net-status">
      <Icon size={22} className="net-status-icon" aria-hidden />
      <div className="net-status-text">
        <b>{KIND_TITLE[c.kind] ?? 'Conexão de rede'}</b>
        <div className="muted">
          {c.adapter}
          {c.linkMbps ? ` · link de ${formatNumber(c.linkMbps)} Mbps com o roteador` : ''}
        </div>
      </div>
      {c.kind === 'wifi' && (
        <div className="net-status-hint muted small">
          <Lightbulb size={14} aria-hidden /> Para jogar, cabo é sempre mais estável que Wi-Fi.
        </div>
      )}
    </div>
  );
}

/** The network tools: the connection, the ping and DNS tests, DNS switching and the Wi-Fi options. */
export default function PingPage() {
  const status = useQuery(api.netStatus);
  return (
    <div className="page ping-page">
      <PageHeader
        title="Ping Boost"
        subtitle="Diagnóstico e otimização da sua conexão para jogos, direto no Windows. Sem VPN e sem nada no meio do caminho do jogo."
      />
      <div className="ping-stack">
        <section className="card net-status-card">
          <ConnectionStatus status={status.data} />
        </section>
        <PingTestCard status={status.data} />
        <ConnectionCard status={status.data} reload={() => void status.refresh()} />
        <section className="card ping-card">
          <h2 className="card-title">
            <Lightbulb size={15} aria-hidden /> O que mais faz diferença
          </h2>
          <ul className="advice-list">
            <li>
              <b>Downloads durante o jogo:</b> na Steam, desligue "Permitir downloads durante o jogo". A Sessão de Jogo
              congela OneDrive, Dropbox e outros apps de sincronização enquanto você joga.
            </li>
            <li>
              <b>Ping sobe quando alguém usa a internet?</b> É a fila do roteador ficando cheia (bufferbloat).
              Roteadores com QoS/SQM resolvem; o PC sozinho não consegue.
            </li>
            <li>
              <b>Wi-Fi:</b> prefira a rede de 5 GHz e fique perto do roteador. Paredes e micro-ondas atrapalham a de
              2,4 GHz.
            </li>
            <li>
              <b>O que o Quorvel não faz:</b> ajustes de registro como TcpAckFrequency, TCPNoDelay e
              NetworkThrottlingIndex. Eles não fazem efeito nos jogos atuais (que usam UDP), por isso ficaram de fora.
              Também nunca mexemos no tráfego do jogo.
            </li>
          </ul>
        </section>
      </div>
    </div>
  );
}
