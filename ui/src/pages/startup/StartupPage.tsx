import { Power } from 'lucide-react';
import { useState } from 'react';
import { Badge, Banner, EmptyState, PageHeader, Skeleton, Toggle } from '../../components';
import { InitialBadge } from '../../components/ToolRow';
import { api, errorMessage } from '../../lib/api';
import type { StartupItem } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { useQuery } from '../../providers/useQuery';
import './startup.css';

/** The programs that open with Windows; each switched on or off the way Task Manager does. */
export default function StartupPage() {
  const { toast } = useFeedback();
  const query = useQuery(api.listStartup);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const items = query.data;

  const mark = (id: string, on: boolean) =>
    setBusy((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const change = async (item: StartupItem, enabled: boolean) => {
    mark(item.id, true);
    try {
      await api.setStartupEnabled(item.id, enabled);
      query.setData((list) => list?.map((i) => (i.id === item.id ? { ...i, enabled } : i)) ?? list);
      toast.success(
        enabled
          ? `${item.name} vai abrir junto com o Windows.`
          : `${item.name} não vai mais abrir sozinho ao ligar o PC.`,
      );
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      mark(item.id, false);
    }
  };

  let body;
  if (items === null) {
    body = query.error ? (
      <div className="card">
        <EmptyState icon={Power} title="Não foi possível ler a inicialização" text={query.error} />
      </div>
    ) : (
      <Skeleton height={300} />
    );
  } else if (items.length === 0) {
    body = (
      <div className="card">
        <EmptyState
          icon={Power}
          title="Nenhum programa na inicialização"
          text="Nada abre sozinho quando o Windows liga. Ótimo!"
        />
      </div>
    );
  } else {
    body = (
      <div className="card tool-list">
        {items.map((item) => (
          <div key={item.id} className="tool-row startup-row">
            <InitialBadge name={item.name} />
            <div className="tool-row-text">
              <div className="tool-row-title">
                <span className="startup-name">{item.name}</span>
                {item.requiresAdmin && (
                  <Badge tone="amber" title="O Windows vai pedir permissão de administrador">
                    Pede administrador
                  </Badge>
                )}
              </div>
              <div className="mono one-line" title={item.command}>
                {item.command}
              </div>
              <div className="muted small">{item.location}</div>
            </div>
            <Toggle
              value={item.enabled}
              busy={busy.has(item.id)}
              label={`Iniciar ${item.name} com o Windows`}
              onChange={(on) => void change(item, on)}
            />
          </div>
        ))}
      </div>
    );
  }

  const enabled = items?.filter((i) => i.enabled).length ?? 0;

  return (
    <div className="page startup-page">
      <PageHeader
        title="Inicialização"
        subtitle="Programas que abrem sozinhos quando o Windows liga. Quanto menos, mais rápido o PC fica pronto e mais memória sobra para o jogo."
      />
      <Banner className="tool-banner">
        <b>{items ? `${enabled} de ${items.length} programas ativados.` : 'Carregando…'}</b> Desativar aqui não
        desinstala nada: o programa só deixa de abrir sozinho. É o mesmo ajuste do Gerenciador de Tarefas.
      </Banner>
      {body}
    </div>
  );
}
