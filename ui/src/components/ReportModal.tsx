import { useEffect, useId, useState, type FormEvent } from 'react';
import { api, errorMessage } from '../lib/api';
import { recentErrors } from '../lib/errors';
import {
  charCount,
  REPORT_MESSAGE_MAX,
  REPORT_MESSAGE_MIN,
  reportCategories,
  reportLogs,
  reportSystemInfo,
  type ReportCategory,
} from '../lib/report';
import { useAuth } from '../providers/AuthProvider';
import { useFeedback } from '../providers/FeedbackProvider';
import { useMetrics } from '../providers/MetricsProvider';
import { useNav } from '../providers/NavProvider';
import { CheckBox } from '.';
import { Button } from './controls';
import { cx } from './cx';
import { Modal } from './Modal';

interface ReportModalProps {
  initial: ReportCategory;
  onClose: () => void;
}

/** The problem report: a category, a message and, when the user allows, the PC's summary and logs. */
export default function ReportModal({ initial, onClose }: ReportModalProps) {
  const { user, sendReport } = useAuth();
  const { toast } = useFeedback();
  const { info } = useMetrics();
  const { page } = useNav();
  const [screenOfApp] = useState(page);
  const [category, setCategory] = useState<ReportCategory>(initial);
  const [message, setMessage] = useState('');
  const [withPc, setWithPc] = useState(true);
  const [preview, setPreview] = useState(false);
  const [version, setVersion] = useState('');
  const [crashLog, setCrashLog] = useState('');
  const [sending, setSending] = useState(false);
  const titleId = useId();

  useEffect(() => {
    let live = true;
    api.getVersion().then(
      (v) => live && setVersion(typeof v === 'string' ? v : ''),
      () => {},
    );
    api.readCrashLog().then(
      (text) => live && setCrashLog(typeof text === 'string' ? text : ''),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const system = () =>
    reportSystemInfo(info, screenOfApp, {
      width: window.screen.width,
      height: window.screen.height,
      pixelRatio: window.devicePixelRatio || 1,
    });
  const hint = reportCategories.find((c) => c.id === category)?.hint ?? '';
  const trimmed = message.trim();
  const long = charCount(trimmed) >= REPORT_MESSAGE_MIN;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!long || sending) return;
    setSending(true);
    try {
      const logs = withPc ? reportLogs(recentErrors(), crashLog) : null;
      await sendReport({
        category,
        message: trimmed,
        app_version: version || '?',
        system: withPc ? system() : null,
        logs,
      });
      toast.success('Recebemos seu relato. Obrigado! Se precisarmos de mais detalhes, respondemos no seu e-mail.');
      onClose();
    } catch (err) {
      toast.error(errorMessage(err));
      setSending(false);
    }
  };

  return (
    <Modal onClose={onClose} className="report" labelledBy={titleId}>
      <form onSubmit={(e) => void submit(e)}>
        <h2 className="modal-title" id={titleId}>
          Relatar um problema
        </h2>
        <p className="modal-message">
          A gente lê todos os relatos
          {user?.email ? (
            <>
              {' e responde em '}
              <span className="selectable">{user.email}</span>
            </>
          ) : null}
          . Quanto mais detalhes, mais rápido resolvemos.
        </p>
        <div className="report-categories" role="radiogroup" aria-label="Tipo">
          {reportCategories.map((c) => (
            <button
              key={c.id}
              type="button"
              role="radio"
              aria-checked={category === c.id}
              className={cx('report-category', category === c.id && 'selected')}
              onClick={() => setCategory(c.id)}
            >
              {c.text}
            </button>
          ))}
        </div>
        <textarea
          className="report-message"
          aria-label="Mensagem"
          placeholder={hint}
          value={message}
          onChange={(e) => setMessage(e.target.value)}
          maxLength={REPORT_MESSAGE_MAX}
          rows={6}
          autoFocus
        />
        <div className="report-attach">
          <CheckBox checked={withPc} onChange={setWithPc}>
            Enviar informações do PC e o registro de erros (ajuda muito)
          </CheckBox>
          {withPc && (
            <button type="button" className="link" onClick={() => setPreview((p) => !p)} aria-expanded={preview}>
              {preview ? 'Esconder' : 'Ver o que vai junto'}
            </button>
          )}
        </div>
        {withPc && preview && (
          <pre className="report-preview selectable">
            {`${JSON.stringify(system(), null, 2)}\n\n${reportLogs(recentErrors(), crashLog) ?? 'Nenhum erro registrado.'}`}
          </pre>
        )}
        <p className="report-note">
          Nada do seu PC é enviado sem você clicar em Enviar. Não mandamos arquivos pessoais, senhas nem a lista dos seus
          programas.
        </p>
        <div className="modal-actions">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" variant="primary" disabled={!long} loading={sending}>
            Enviar
          </Button>
        </div>
      </form>
    </Modal>
  );
}
