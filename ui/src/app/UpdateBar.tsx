import { Download, X } from 'lucide-react';
import { useState } from 'react';
import { Button, ProgressBar } from '../components';
import { errorMessage } from '../lib/api';
import { useFeedback } from '../providers/FeedbackProvider';
import { useUpdates } from '../providers/UpdateProvider';

/** The card at the top right of the signed-in window that offers a new version and shows its download. */
export function UpdateBar() {
  const { available, progress, dismissed, install, dismiss } = useUpdates();
  const { toast } = useFeedback();
  const [starting, setStarting] = useState(false);
  if (!available || (dismissed && progress === null)) return null;
  const percent = progress === null ? null : Math.round(progress * 100);

  const update = async () => {
    setStarting(true);
    try {
      await install();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      setStarting(false);
    }
  };

  return (
    <div className="update-bar" role="status">
      <Download size={18} className="update-bar-icon" aria-hidden />
      <div className="update-bar-body">
        <div className="update-bar-title">Versão {available.version} disponível</div>
        {percent === null ? (
          <>
            <div className="update-bar-text">Leva menos de um minuto. O Quorvel fecha e abre de novo sozinho.</div>
            <div className="update-bar-actions">
              <Button variant="primary" size="sm" loading={starting} onClick={() => void update()}>
                Atualizar
              </Button>
            </div>
          </>
        ) : (
          <>
            <div className="update-bar-text">Baixando… {percent}%</div>
            <ProgressBar value={percent} className="update-bar-progress" />
          </>
        )}
      </div>
      {percent === null && (
        <button type="button" className="update-bar-close" title="Lembrar depois" aria-label="Lembrar depois" onClick={dismiss}>
          <X size={15} aria-hidden />
        </button>
      )}
    </div>
  );
}
