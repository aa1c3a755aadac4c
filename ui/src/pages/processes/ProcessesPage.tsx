import { Lock, Search, X } from 'lucide-react';
import { useState } from 'react';
import { Button, EmptyState, IconInput, PageHeader, ProgressBar, Skeleton } from '../../components';
import { InitialBadge, Segmented } from '../../components/ToolRow';
import { api, errorMessage } from '../../lib/api';
import { DASH, formatBytes, formatPercent, plural } from '../../lib/format';
import type { PriorityLevel, ProcessGroup } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { useQuery } from '../../providers/useQuery';
import './processes.css';
import { priorityLabel, priorityLevels, visibleGroups, type ProcessSort } from './processRows';

const POLL_MS = 2500;
const UNLISTED = 'unlisted';

const sortOptions: readonly { value: ProcessSort; label: string }[] = [
  { value: 'memory', label: 'Memória' },
  { value: 'cpu', label: 'CPU' },
  { value: 'name', label: 'Nome' },
];

/** What a group's pids are keyed by while an action on it runs. */
const groupKey = (g: ProcessGroup) => g.name.toLowerCase();

/** The running programs, grouped by name; end one or change its priority. */
export default function ProcessesPage() {
  const { toast, confirm } = useFeedback();
  const query = useQuery(api.listProcesses, POLL_MS);
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<ProcessSort>('memory');
  const [showSystem, setShowSystem] = useState(false);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());

  const mark = (key: string, on: boolean) =>
    setBusy((current) => {
      const next = new Set(current);
      if (on) next.add(key);
      else next.delete(key);
      return next;
    });

  const groups = query.data;
  const rows = groups ? visibleGroups(groups, { search, sort, showSystem }) : [];
  const largest = Math.max(1, ...rows.map((g) => g.memory));
  const totalMemory = groups?.reduce((sum, g) => sum + g.memory, 0) ?? 0;

  const end = async (group: ProcessGroup) => {
    const ok = await confirm({
      title: `Finalizar ${group.name}?`,
      message:
        group.count > 1
          ? `${group.count} processos com esse nome serão fechados. Qualquer trabalho não salvo nesse programa será perdido.`
          : 'O programa será fechado na hora. Qualquer trabalho não salvo nele será perdido.',
      confirmLabel: 'Finalizar',
      danger: true,
    });
    if (!ok) return;
    const key = groupKey(group);
    mark(key, true);
    try {
      const result = await api.killProcesses(group.pids);
      if (result.killed > 0) {
        toast.success(`${group.name} finalizado. ${formatBytes(group.memory)} de memória liberados.`);
      }
      if (result.failed > 0) {
        toast.error(
          `${plural(result.failed, 'processo não pôde', 'processos não puderam')}${result.failed === 1 ? ' ser finalizado.' : ' ser finalizados.'}`,
        );
      }
      await query.refresh();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      mark(key, false);
    }
  };

  const prioritize = async (group: ProcessGroup, level: PriorityLevel) => {
    const key = groupKey(group);
    mark(key, true);
    try {
      await api.setProcessPriority(group.pids, level);
      toast.success(`${group.name}: prioridade ${(priorityLabel(level) ?? level).toLowerCase()}.`);
      await query.refresh();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      mark(key, false);
    }
  };

  let body;
  if (groups === null) {
    body = query.error ? (
      <div className="card">
        <EmptyState icon={X} title="Não foi possível listar os processos" text={query.error} />
      </div>
    ) : (
      <Skeleton height={420} />
    );
  } else if (rows.length === 0) {
    body = (
      <div className="card">
        <EmptyState icon={Search} title="Nenhum processo encontrado" text="Tente outro nome." />
      </div>
    );
  } else {
    body = (
      <div className="card tool-table-card">
        <table className="tool-table process-table">
          <thead>
            <tr>
              <th>Programa</th>
              <th className="col-cpu">CPU</th>
              <th className="col-mem">Memória</th>
              <th className="col-prio">Prioridade</th>
              <th className="col-action" aria-label="Ações" />
            </tr>
          </thead>
          <tbody>
            {rows.map((g) => {
              const key = groupKey(g);
              const running = busy.has(key);
              return (
                <tr key={key}>
                  <td>
                    <div className="process-name" title={g.exe ?? g.name}>
                      <InitialBadge name={g.name} />
                      <span className="process-name-text">{g.name}</span>
                      {g.count > 1 && <span className="muted process-count"> ×{g.count}</span>}
                    </div>
                  </td>
                  <td className="col-cpu">
                    <div className="figure">
                      <span>{formatPercent(g.cpu)}</span>
                      <ProgressBar value={g.cpu} color="var(--cpu)" />
                    </div>
                  </td>
                  <td className="col-mem">
                    <div className="figure">
                      <span>{formatBytes(g.memory)}</span>
                      <ProgressBar value={(g.memory / largest) * 100} color="var(--ram)" />
                    </div>
                  </td>
                  <td className="col-prio">
                    {g.protected ? (
                      <span className="muted">{priorityLabel(g.priority) ?? DASH}</span>
                    ) : (
                      <select
                        className="select"
                        aria-label={`Prioridade de ${g.name}`}
                        value={priorityLabel(g.priority) ? (g.priority as PriorityLevel) : UNLISTED}
                        disabled={running || g.priority === null}
                        onChange={(e) => void prioritize(g, e.target.value as PriorityLevel)}
                      >
                        {/* Realtime (or unreadable) reads "Normal", and choosing Normal still sets it. */}
                        {!priorityLabel(g.priority) && (
                          <option value={UNLISTED} hidden>
                            Normal
                          </option>
                        )}
                        {priorityLevels.map((p) => (
                          <option key={p.level} value={p.level}>
                            {p.label}
                          </option>
                        ))}
                      </select>
                    )}
                  </td>
                  <td className="col-action">
                    {g.protected ? (
                      <span className="protected-note" title="Processo essencial do Windows">
                        <Lock size={13} aria-hidden /> Protegido
                      </span>
                    ) : (
                      <Button size="sm" variant="danger" loading={running} onClick={() => void end(g)}>
                        Finalizar
                      </Button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    );
  }

  return (
    <div className="page processes-page">
      <PageHeader
        title="Processos"
        subtitle="Feche o que você não precisa antes de jogar. Jogos, anti-cheats e processos essenciais do Windows ficam protegidos e nem aparecem aqui."
      />
      <div className="tool-toolbar">
        <IconInput icon={Search} placeholder="Buscar processo…" value={search} onChange={setSearch} className="tool-search" />
        <Segmented label="Ordenar por" value={sort} options={sortOptions} onChange={setSort} />
        <label className="checkbox">
          <input type="checkbox" checked={showSystem} onChange={(e) => setShowSystem(e.target.checked)} />
          Mostrar processos do sistema
        </label>
        {groups && (
          <span className="tool-toolbar-stat muted">
            {plural(groups.length, 'programa', 'programas')} · {formatBytes(totalMemory)}
          </span>
        )}
      </div>
      {body}
    </div>
  );
}
