import { useId, useState, type FormEvent } from 'react';
import { Button, Modal, PasswordField } from '../../components';
import { errorMessage } from '../../lib/api';
import { useAuth } from '../../providers/AuthProvider';
import { useFeedback } from '../../providers/FeedbackProvider';

export function DeleteAccountModal({ onClose }: { onClose: () => void }) {
  const { deleteAccount } = useAuth();
  const { toast } = useFeedback();
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState(false);
  const titleId = useId();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (password === '' || deleting) return;
    setDeleting(true);
    setError(null);
    try {
      await deleteAccount(password);
      // The shell (and this dialog with it) gives way to the sign-in screen.
      toast.info('Sua conta foi excluída.');
    } catch (err) {
      setError(errorMessage(err));
      setDeleting(false);
    }
  };

  return (
    <Modal onClose={onClose} labelledBy={titleId}>
      <form onSubmit={(e) => void submit(e)} noValidate>
        <h2 className="modal-title" id={titleId}>
          Excluir sua conta?
        </h2>
        <p className="modal-message">
          Sua conta e todo o seu histórico no Quorvel são apagados para sempre. As otimizações aplicadas no Windows
          continuam como estão.
        </p>
        <div className="dialog-fields">
          <PasswordField
            label="Digite sua senha para confirmar"
            value={password}
            onChange={setPassword}
            autoComplete="current-password"
            autoFocus
          />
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
          <Button type="submit" variant="danger" disabled={password === ''} loading={deleting}>
            Excluir para sempre
          </Button>
        </div>
      </form>
    </Modal>
  );
}
