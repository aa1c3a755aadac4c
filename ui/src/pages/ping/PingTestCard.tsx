import { Activity, CircleCheck, Gauge, Router, Server, TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { Banner, Button, Skeleton } from '../../components';
import { connectionVerdict, formatLoss, gradeValue, type Grade } from '../../analysis/network';
import { api, errorMessage } from '../../lib/api';
import { formatMs } from '../../lib/format';
import type { NetStatus, PingResult } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';

function Cell({ grade, children }: { grade: Grade; children: string }) {
  return <td className={`grade grade-${grade}`}>{children}</td>;
}

/** Ping, jitter and loss to the router and to game servers in São Paulo, when the user asks. */
export function PingTestCard({ status }: { status: NetStatus | null }) {
  const { toast } = useFeedback();
  const [results, setResults] = useState<PingResult[] | null>(null);
  const [running, setRunning] = useState(false);
  const isWifi = status?.connection.kind === 'wifi';

  const run = async () => {
    setRunning(true);
    try {
      setResults(await api.netPingTest());
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      setRunning(false);
    }
  };

  const verdict = results ? connectionVerdict(results, isWifi) : null;

  return (
    <section className="card ping-card">
      <div className="ping-card-head">
        <div>
          <h2 className="card-title">
            <Activity size={15} aria-hidden /> Teste de conexão
          </h2>
          <p className="muted card-desc">
            Ping, oscilação e perda de pacotes até o seu roteador e até servidores de jogos em São Paulo. Leva 10
            segundos.
          </p>
        </div>
        <Button variant="primary" icon={Gauge} loading={running} onClick={() => void run()}>
          {results ? 'Testar de novo' : 'Testar agora'}
        </Button>
      </div>

      {running && !results && (
        <div className="ping-skeletons">
          <Skeleton height={44} />
          <Skeleton height={44} />
          <Skeleton height={44} />
        </div>
      )}

      {results && verdict && (
        <>
          <Banner tone={verdict.tone} icon={verdict.tone === 'ok' ? CircleCheck : TriangleAlert} className="ping-verdict">
            <b>{verdict.title}.</b> {verdict.text}
          </Banner>
          <table className="ping-table">
            <thead>
              <tr>
                <th>Destino</th>
                <th>Ping</th>
                <th>Oscilação</th>
                <th>Perda</th>
              </tr>
            </thead>
            <tbody>
              {results.map((r) => {
                const isRouter = r.id === 'router';
                const Icon = isRouter ? Router : Server;
                return (
                  <tr key={r.id}>
                    <td>
                      <div className="ping-target">
                        <Icon size={16} className="ping-target-icon" aria-hidden />
                        <div>
                          <b>{r.label}</b>
                          <div className="muted small">{r.detail}</div>
                        </div>
                      </div>
                    </td>
                    <Cell grade={gradeValue('ping', r.median, isRouter)}>{formatMs(r.median)}</Cell>
                    <Cell grade={gradeValue('jitter', r.jitter, isRouter)}>{formatMs(r.jitter, 1)}</Cell>
                    <Cell grade={gradeValue('loss', r.median === null ? 100 : r.loss)}>
                      {r.median === null ? 'sem resposta' : formatLoss(r.loss)}
                    </Cell>
                  </tr>
                );
              })}
            </tbody>
          </table>
          <p className="muted small ping-note">
            VALORANT, League of Legends, Rainbow Six e Call of Duty também têm servidores em São Paulo, mas não deixam
            medir de fora. Use a referência de São Paulo ou o gráfico de rede dentro do próprio jogo.
          </p>
        </>
      )}
    </section>
  );
}
