import { useId, useState, type FormEvent } from 'react';
import { Button, Modal, PasswordField } from '../../components';
import { errorMessage } from '../../lib/api';
import { useAuth } from '../../providers/AuthProvider';
import { useFeedback } from '../../providers/FeedbackProvider';

/** The first check a new password fails, or null. */
export function newPasswordCheck(next: string, repeated: string): string | null {
  if (next.length < 8) return 'A nova senha precisa ter pelo menos 8 caracteres.';
  if (repeated !== next) return 'As duas senhas novas não são iguais.';
  return null;
}

export function ChangePasswordModal({ onClose }: { onClose: () => void }) {
  const { changePassword } = useAuth();
  const { toast } = useFeedback();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [repeated, setRepeated] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const titleId = useId();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    const problem = newPasswordCheck(next, repeated);
    if (problem) {
      setError(problem);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await changePassword(current, next);
      toast.success('Senha alterada.');
      onClose();
    } catch (err) {
      setError(errorMessage(err));
      setSaving(false);
    }
  };

  return (
    <Modal onClose={onClose} labelledBy={titleId}>
      <form onSubmit={(e) => void submit(e)} noValidate>
        <h2 className="modal-title" id={titleId}>
          Alterar senha
        </h2>
        <div className="dialog-fields">
          <PasswordField label="Senha atual" value={current} onChange={setCurrent} autoComplete="current-password" autoFocus />
          <PasswordField label="Nova senha (mín. 8 caracteres)" value={next} onChange={setNext} autoComplete="new-password" />
          <PasswordField label="Repita a nova senha" value={repeated} onChange={setRepeated} autoComplete="new-password" />
        </div>
        {error && (
          <p className="dialog-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" variant="primary" loading={saving}>
            Salvar senha
          </Button>
        </div>
      </form>
    </Modal>
  );
}
