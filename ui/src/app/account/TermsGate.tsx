import { useState } from 'react';
import { AppIcon, Button, TitleBar } from '../../components';
import { errorMessage } from '../../lib/api';
import { useAuth } from '../../providers/AuthProvider';
import { useFeedback } from '../../providers/FeedbackProvider';
import { AgreementCheck } from './LegalLinks';

/** Shown while the signed-in user has not accepted the terms in force. */
export default function TermsGate() {
  const { user, acceptTerms, signOut } = useAuth();
  const { toast } = useFeedback();
  const [agreed, setAgreed] = useState(false);
  const [busy, setBusy] = useState(false);
  const never = !user?.termsVersion;

  const accept = async () => {
    setBusy(true);
    try {
      await acceptTerms();
    } catch (e) {
      toast.error(errorMessage(e));
      setBusy(false);
    }
  };

  return (
    <div className="frame">
      <TitleBar />
      <div className="terms-stage">
        <div className="card terms-card">
          <AppIcon size={44} />
          <h1 className="login-title">{never ? 'Antes de continuar' : 'Atualizamos os Termos'}</h1>
          <p className="login-lead">
            {never
              ? 'Publicamos os Termos de Uso e a Política de Privacidade do Quorvel. Eles explicam os seus direitos e o que fazemos com os seus dados.'
              : 'Os Termos de Uso ou a Política de Privacidade mudaram. Leia e aceite para continuar usando o Quorvel.'}
          </p>
          <AgreementCheck checked={agreed} onChange={setAgreed} />
          <Button variant="primary" size="lg" className="login-submit" disabled={!agreed} loading={busy} onClick={() => void accept()}>
            Aceitar e continuar
          </Button>
          <button type="button" className="link terms-signout" onClick={() => void signOut()}>
            Sair da conta
          </button>
        </div>
      </div>
    </div>
  );
}
