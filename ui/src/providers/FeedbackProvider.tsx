import { CircleCheck, CircleX, Info, X } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useId, useMemo, useRef, useState, type ReactNode } from 'react';
import { Button } from '../components/controls';
import { Modal } from '../components/Modal';
import { logError } from '../lib/errors';

export type ToastKind = 'success' | 'error' | 'info';

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface Toast {
  id: number;
  kind: ToastKind;
  message: string;
  action: ToastAction | null;
}

export interface ConfirmOptions {
  title: string;
  message: string;
  confirmLabel?: string;
  danger?: boolean;
}

type ShowToast = (message: string, action?: ToastAction) => void;

export interface Feedback {
  toast: { success: ShowToast; error: ShowToast; info: ShowToast };
  confirm: (options: ConfirmOptions) => Promise<boolean>;
}

/** The newest toast and the three before it stay on screen. */
export const TOAST_LIMIT = 4;

export function toastLifetime(toast: Pick<Toast, 'kind' | 'action'>): number {
  if (toast.action) return 12_000;
  return toast.kind === 'error' ? 7_000 : 4_500;
}

const FeedbackContext = createContext<Feedback | null>(null);

interface OpenDialog {
  key: number;
  options: ConfirmOptions;
  answer: (value: boolean) => void;
}

export function FeedbackProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const [dialog, setDialog] = useState<OpenDialog | null>(null);
  const nextId = useRef(1);
  const openDialog = useRef<OpenDialog | null>(null);
  const nextDialog = useRef(1);

  const dismiss = useCallback((id: number) => setToasts((list) => list.filter((t) => t.id !== id)), []);

  // Made once: components may list it as a dependency without re-running their effects.
  const value = useMemo<Feedback>(() => {
    const show =
      (kind: ToastKind): ShowToast =>
      (message, action) => {
        const toast: Toast = { id: nextId.current++, kind, message, action: action ?? null };
        if (kind === 'error') logError(message);
        setToasts((list) => [...list, toast].slice(-TOAST_LIMIT));
      };

    const confirm = (options: ConfirmOptions) =>
      new Promise<boolean>((resolve) => {
        // One dialog at a time: a request that replaces an open one answers that one "no".
        openDialog.current?.answer(false);
        let answered = false;
        const entry: OpenDialog = {
          key: nextDialog.current++,
          options,
          answer: (v) => {
            if (answered) return;
            answered = true;
            if (openDialog.current === entry) openDialog.current = null;
            setDialog((d) => (d === entry ? null : d));
            resolve(v);
          },
        };
        openDialog.current = entry;
        setDialog(entry);
      });

    return { toast: { success: show('success'), error: show('error'), info: show('info') }, confirm };
  }, []);

  return (
    <FeedbackContext.Provider value={value}>
      {children}
      <div className="toasts" aria-live="polite">
        {toasts.map((t) => (
          <ToastItem key={t.id} toast={t} onClose={dismiss} />
        ))}
      </div>
      {dialog && <ConfirmDialog key={dialog.key} dialog={dialog} />}
    </FeedbackContext.Provider>
  );
}

const TOAST_ICON = { success: CircleCheck, error: CircleX, info: Info } as const;

function ToastItem({ toast, onClose }: { toast: Toast; onClose: (id: number) => void }) {
  const { id, kind, message, action } = toast;
  const lifetime = toastLifetime(toast);

  useEffect(() => {
    const timer = setTimeout(() => onClose(id), lifetime);
    return () => clearTimeout(timer);
  }, [id, lifetime, onClose]);

  const Icon = TOAST_ICON[kind];
  return (
    <div className={`toast toast-${kind}`}>
      <Icon size={18} className="toast-icon" aria-hidden />
      <div className="toast-message">{message}</div>
      {action && (
        <button
          type="button"
          className="toast-action"
          onClick={() => {
            action.onClick();
            onClose(id);
          }}
        >
          {action.label}
        </button>
      )}
      <button type="button" className="toast-close" aria-label="Fechar aviso" onClick={() => onClose(id)}>
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}

function ConfirmDialog({ dialog }: { dialog: OpenDialog }) {
  const { options, answer } = dialog;
  const titleId = useId();
  return (
    <Modal onClose={() => answer(false)} labelledBy={titleId} className="confirm">
      <h2 id={titleId} className="modal-title">
        {options.title}
      </h2>
      <p className="modal-message">{options.message}</p>
      <div className="modal-actions">
        <Button onClick={() => answer(false)}>Cancelar</Button>
        <Button variant={options.danger ? 'danger' : 'primary'} autoFocus onClick={() => answer(true)}>
          {options.confirmLabel ?? 'Confirmar'}
        </Button>
      </div>
    </Modal>
  );
}

export function useFeedback(): Feedback {
  const value = useContext(FeedbackContext);
  if (!value) throw new Error('useFeedback fora do FeedbackProvider');
  return value;
}
