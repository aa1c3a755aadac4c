import { CircleCheck, RefreshCw, Trash } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Banner, Button, PageHeader, Skeleton } from '../../components';
import { api, errorMessage } from '../../lib/api';
import { formatBytes, plural } from '../../lib/format';
import type { CleanupResult } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { useQuery } from '../../providers/useQuery';
import './cleanup.css';

function resultText(result: CleanupResult): string {
  const skipped =
    result.skipped > 0
      ? `, ${plural(result.skipped, 'pulado porque estava', 'pulados porque estavam')} em uso`
      : '';
  return ` ${plural(result.deleted, 'arquivo apagado', 'arquivos apagados')}${skipped}.`;
}

/** Disposable files older than a day, by category; the chosen categories are deleted. */
export default function CleanupPage() {
  const { toast, confirm } = useFeedback();
  const query = useQuery(api.scanCleanup);
  const categories = query.data;
  // In the order the user chose them; every scan preselects what has something to delete.
  const [selected, setSelected] = useState<string[]>([]);
  const [cleaning, setCleaning] = useState(false);
  const [result, setResult] = useState<CleanupResult | null>(null);

  useEffect(() => {
    if (categories) setSelected(categories.filter((c) => c.size > 0).map((c) => c.id));
  }, [categories]);

  const firstScan = query.loading;
  const selectedSize = (categories ?? []).filter((c) => selected.includes(c.id)).reduce((sum, c) => sum + c.size, 0);

  const toggle = (id: string) =>
    setSelected((current) => (current.includes(id) ? current.filter((s) => s !== id) : [...current, id]));

  const clean = async () => {
    const ok = await confirm({
      title: `Apagar ${formatBytes(selectedSize)}?`,
      message:
        'Os arquivos selecionados serão apagados de vez (não vão para a Lixeira). São só arquivos descartáveis com mais de 24 horas; os que estiverem em uso serão pulados.',
      confirmLabel: 'Limpar',
      danger: true,
    });
    if (!ok) return;
    setCleaning(true);
    try {
      const done = await api.runCleanup(selected);
      setResult(done);
      toast.success(`${formatBytes(done.freed)} liberados.`);
      await query.refresh();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      setCleaning(false);
    }
  };

  return (
    <div className="page cleanup-page">
      <PageHeader
        title="Limpeza"
        subtitle="Libere espaço apagando arquivos descartáveis. Por segurança, só entram arquivos com mais de 24 horas."
        actions={
          <Button icon={RefreshCw} disabled={firstScan || cleaning} onClick={() => void query.refresh()}>
            Analisar de novo
          </Button>
        }
      />
      {result && (
        <Banner tone="ok" icon={CircleCheck} className="tool-banner">
          <b>{formatBytes(result.freed)} liberados.</b>
          {resultText(result)}
        </Banner>
      )}
      <div className="card cleanup-summary">
        <div className="cleanup-figure">
          <div className="cleanup-size">{firstScan ? '…' : formatBytes(selectedSize)}</div>
          <div className="muted">selecionados para limpar</div>
          {query.error && <div className="error-text">{query.error}</div>}
        </div>
        <Button
          variant="primary"
          size="lg"
          icon={Trash}
          loading={cleaning}
          disabled={firstScan || selectedSize === 0}
          onClick={() => void clean()}
        >
          Limpar agora
        </Button>
      </div>
      {firstScan ? (
        <Skeleton height={220} />
      ) : (
        categories &&
        categories.length > 0 && (
          <div className="card tool-list">
            {categories.map((c) => {
              const empty = c.size === 0;
              return (
                <label key={c.id} className={`tool-row cleanup-row${empty ? ' empty' : ''}`}>
                  <input
                    type="checkbox"
                    className="checkbox-input"
                    aria-label={c.name}
                    checked={selected.includes(c.id)}
                    disabled={empty}
                    onChange={() => toggle(c.id)}
                  />
                  <div className="tool-row-text">
                    <div className="tool-row-title">{c.name}</div>
                    <div className="muted small">{c.description}</div>
                    <div className="mono one-line" title={c.path}>
                      {c.path}
                    </div>
                  </div>
                  <div className="cleanup-amount">
                    <b>{empty ? 'Vazio' : formatBytes(c.size)}</b>
                    <span className="muted small">{empty ? 'nada para limpar' : plural(c.files, 'arquivo', 'arquivos')}</span>
                  </div>
                </label>
              );
            })}
          </div>
        )
      )}
    </div>
  );
}
