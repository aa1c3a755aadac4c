import { Globe, RotateCcw } from 'lucide-react';
import { useState } from 'react';
import { Button } from '../../components';
import { cx } from '../../components/cx';
import { dnsSuggestion } from '../../analysis/network';
import { api, errorMessage } from '../../lib/api';
import { DASH, formatMs } from '../../lib/format';
import type { DnsChoice, DnsResult, NetStatus } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { OptionRow } from './OptionRow';

type Action = 'test' | 'set' | 'restore' | null;

function currentDns(status: NetStatus): string {
  const { dnsAuto, dns } = status.connection;
  const now = dnsAuto ? 'automático (do roteador)' : dns.length > 0 ? dns.join(', ') : DASH;
  return `Agora: ${now}${status.dnsChanged ? ' · trocado pelo Quorvel' : ''}`;
}

/** Times the current and the public DNS resolvers, and switches to a clearly faster one and back. */
export function DnsCard({ status, onChanged }: { status: NetStatus | null; onChanged: () => void }) {
  const { toast } = useFeedback();
  const [results, setResults] = useState<DnsResult[] | null>(null);
  const [action, setAction] = useState<Action>(null);
  const { best, suggest } = results ? dnsSuggestion(results) : { best: null, suggest: false };

  const run = async (which: Exclude<Action, null>, work: () => Promise<void>) => {
    setAction(which);
    try {
      await work();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      setAction(null);
    }
  };

  const test = () =>
    run('test', async () => {
      setResults(await api.netDnsTest());
    });

  const use = (choice: DnsResult) =>
    run('set', async () => {
      await api.netSetDns(choice.id as DnsChoice);
      toast.success(`DNS trocado para ${choice.label}. Dá para voltar ao anterior aqui mesmo.`);
      onChanged();
    });

  const restore = () =>
    run('restore', async () => {
      await api.netRestoreDns();
      toast.success('O DNS voltou ao que era antes.');
      onChanged();
    });

  return (
    <OptionRow
      icon={Globe}
      title="DNS mais rápido"
      desc="O DNS não muda o ping dentro da partida, mas deixa mais rápido entrar no jogo, fazer login e baixar atualizações. O Quorvel só sugere trocar se o seu for claramente lento."
    >
      {status && <div className="option-note">{currentDns(status)}</div>}
      {results && (
        <div className="dns-chips">
          {results.map((r) => (
            <span key={r.id} className={cx('dns-chip', r === best && 'best')}>
              {r.label} <b>{r.median === null ? 'falhou' : formatMs(r.median)}</b>
            </span>
          ))}
        </div>
      )}
      {results && best && (
        <div className="option-note">
          {suggest
            ? `O ${best.label} respondeu bem mais rápido que o seu DNS atual.`
            : 'Seu DNS atual já está bom. Não precisa trocar.'}
        </div>
      )}
      <div className="option-actions">
        <Button size="sm" loading={action === 'test'} disabled={action !== null} onClick={() => void test()}>
          {results ? 'Testar de novo' : 'Testar DNS'}
        </Button>
        {suggest && best && (
          <Button
            size="sm"
            variant="primary"
            loading={action === 'set'}
            disabled={action !== null}
            onClick={() => void use(best)}
          >
            Usar {best.label}
          </Button>
        )}
        {status?.dnsChanged && (
          <Button
            size="sm"
            variant="ghost"
            icon={RotateCcw}
            loading={action === 'restore'}
            disabled={action !== null}
            onClick={() => void restore()}
          >
            Voltar ao DNS anterior
          </Button>
        )}
      </div>
    </OptionRow>
  );
}
