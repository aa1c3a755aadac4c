import { ArrowLeft, Hash, Mail, UserRound } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Button, CheckBox, IconInput, Logo, PasswordField, TitleBar } from '../../components';
import { cx } from '../../components/cx';
import { EmailNotConfirmedError } from '../../lib/account/errors';
import { errorMessage } from '../../lib/api';
import { isEmail } from '../../lib/format';
import { useAuth } from '../../providers/AuthProvider';
import { useFeedback } from '../../providers/FeedbackProvider';
import { AgreementCheck, DocLink } from './LegalLinks';
import { LoginBackground } from './LoginBackground';

export type LoginMode = 'signin' | 'signup' | 'confirm' | 'forgot' | 'reset';

/** Seconds before another code may be asked for. */
export const RESEND_WAIT_S = 60;

const CODE_MESSAGE = 'Digite o código que chegou no seu e-mail.';

/** Digits only, at most ten: what a code field keeps of what was typed or pasted. */
export function codeDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 10);
}

export interface LoginFields {
  name: string;
  email: string;
  password: string;
  code: string;
  agreed: boolean;
}

/** The first check a submission fails in its mode, or null when it may go. */
export function loginCheck(mode: LoginMode, f: LoginFields): string | null {
  switch (mode) {
    case 'signin':
      if (!isEmail(f.email)) return 'Digite um e-mail válido.';
      if (f.password === '') return 'Digite sua senha.';
      return null;
    case 'signup':
      if (f.name.trim().length < 2) return 'Digite seu nome.';
      if (!isEmail(f.email)) return 'Digite um e-mail válido.';
      if (f.password.length < 8) return 'A senha precisa ter pelo menos 8 caracteres.';
      if (!f.agreed) return 'Para criar a conta, marque que leu e aceita os Termos e a Política de Privacidade.';
      return null;
    case 'confirm':
      return f.code.length < 6 ? CODE_MESSAGE : null;
    case 'forgot':
      return isEmail(f.email) ? null : 'Digite o e-mail da sua conta.';
    case 'reset':
      if (f.code.length < 6) return CODE_MESSAGE;
      if (f.password.length < 8) return 'A nova senha precisa ter pelo menos 8 caracteres.';
      return null;
  }
}

const titles: Record<LoginMode, { title: string; submit: string }> = {
  signin: { title: 'Bem-vindo de volta', submit: 'Entrar' },
  signup: { title: 'Crie sua conta grátis', submit: 'Criar conta' },
  confirm: { title: 'Confirme seu e-mail', submit: 'Confirmar e entrar' },
  forgot: { title: 'Recuperar a senha', submit: 'Enviar código' },
  reset: { title: 'Crie uma nova senha', submit: 'Salvar e entrar' },
};

function Lead({ mode, email }: { mode: LoginMode; email: string }) {
  const address = <strong className="selectable">{email.trim()}</strong>;
  let text: ReactNode = null;
  if (mode === 'signin') text = 'Entre para continuar otimizando.';
  if (mode === 'forgot') text = 'Enviamos um código para o seu e-mail.';
  if (mode === 'confirm') {
    text = (
      <>
        Enviamos um e-mail para {address} (confira também o spam). Se ele tiver um código, digite abaixo. Se tiver um
        link, clique nele e depois em “Já confirmei”.
      </>
    );
  }
  if (mode === 'reset') text = <>Digite o código enviado para {address} e escolha a nova senha.</>;
  return text === null ? null : <p className="login-lead">{text}</p>;
}

/** The 60-second wait before another code: the seconds left, counted down once a second. */
function useResendWait() {
  const [until, setUntil] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (until <= now) return;
    const timer = setTimeout(() => setNow(Date.now()), Math.min(1000, until - now));
    return () => clearTimeout(timer);
  }, [until, now]);
  const start = useCallback(() => {
    const at = Date.now();
    setNow(at);
    setUntil(at + RESEND_WAIT_S * 1000);
  }, []);
  return { left: Math.max(0, Math.ceil((until - now) / 1000)), start };
}

/** The screen shown while nobody is signed in: sign in, sign up, confirm, forgotten password, reset. */
export default function LoginScreen() {
  const auth = useAuth();
  const { toast } = useFeedback();
  const [mode, setMode] = useState<LoginMode>('signin');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [remember, setRemember] = useState(true);
  const [agreed, setAgreed] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [shakes, setShakes] = useState(0);
  const [busy, setBusy] = useState(false);
  const [resending, setResending] = useState(false);
  const wait = useResendWait();
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const fail = (message: string) => {
    setError(message);
    setShakes((n) => n + 1);
  };

  const switchMode = (next: LoginMode, keepPassword = next !== 'forgot' && next !== 'reset') => {
    setMode(next);
    setError(null);
    setCode('');
    if (!keepPassword) setPassword('');
  };

  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (e) {
      if (!mounted.current) return;
      if (e instanceof EmailNotConfirmedError) {
        auth.resendCode(e.email).catch(() => {});
        wait.start();
        switchMode('confirm', true);
        toast.info('Sua conta ainda não foi confirmada. Enviamos um código novo.');
      } else {
        fail(errorMessage(e));
      }
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const problem = loginCheck(mode, { name, email, password, code, agreed });
    if (problem) {
      fail(problem);
      return;
    }
    void run(async () => {
      switch (mode) {
        case 'signin':
          await auth.signIn(email, password, remember);
          return;
        case 'signup':
          if ((await auth.signUp(name, email, password)) === 'confirm') {
            wait.start();
            switchMode('confirm', true);
          }
          return;
        case 'confirm':
          await auth.confirmEmail(email, code);
          return;
        case 'forgot':
          await auth.sendPasswordReset(email);
          wait.start();
          switchMode('reset');
          return;
        case 'reset':
          await auth.resetPassword(email, code, password);
          toast.success('Senha alterada. Você já está dentro.');
          return;
      }
    });
  };

  const resend = async () => {
    setResending(true);
    setError(null);
    try {
      if (mode === 'reset') await auth.sendPasswordReset(email);
      else await auth.resendCode(email);
      if (!mounted.current) return;
      wait.start();
      toast.success('Enviamos um código novo.');
    } catch (e) {
      if (mounted.current) fail(errorMessage(e));
    } finally {
      if (mounted.current) setResending(false);
    }
  };

  const back: LoginMode | null = mode === 'reset' ? 'forgot' : mode === 'confirm' || mode === 'forgot' ? 'signin' : null;
  const asksCode = mode === 'confirm' || mode === 'reset';
  const emailField = (
    <IconInput
      icon={Mail}
      type="email"
      placeholder="E-mail"
      value={email}
      onChange={setEmail}
      autoComplete="email"
      autoFocus={mode !== 'signup'}
    />
  );

  return (
    <div className="frame login">
      <TitleBar />
      <div className="login-stage">
        <LoginBackground />
        <div className="login-column">
          <Logo height={26} className="login-logo" />
          <form
            className={cx('card login-card', shakes > 0 && (shakes % 2 ? 'shake-a' : 'shake-b'))}
            onSubmit={submit}
            noValidate
          >
            {back && (
              <button type="button" className="link login-back" onClick={() => switchMode(back)}>
                <ArrowLeft size={14} aria-hidden /> Voltar
              </button>
            )}
            <h1 className="login-title">{titles[mode].title}</h1>
            <Lead mode={mode} email={email} />
            <div className="login-fields">
              {mode === 'signup' && (
                <IconInput icon={UserRound} placeholder="Seu nome" value={name} onChange={setName} autoComplete="name" autoFocus />
              )}
              {(mode === 'signin' || mode === 'signup' || mode === 'forgot') && emailField}
              {asksCode && (
                <IconInput
                  icon={Hash}
                  placeholder="Código recebido por e-mail"
                  value={code}
                  onChange={(text) => setCode(codeDigits(text))}
                  autoComplete="one-time-code"
                  inputMode="numeric"
                  autoFocus
                />
              )}
              {mode === 'signin' && (
                <PasswordField label="Senha" value={password} onChange={setPassword} autoComplete="current-password" />
              )}
              {mode === 'signup' && (
                <PasswordField
                  label="Crie uma senha (mín. 8 caracteres)"
                  value={password}
                  onChange={setPassword}
                  autoComplete="new-password"
                />
              )}
              {mode === 'reset' && (
                <PasswordField
                  label="Nova senha (mín. 8 caracteres)"
                  value={password}
                  onChange={setPassword}
                  autoComplete="new-password"
                />
              )}
            </div>
            {mode === 'signin' && (
              <div className="login-row">
                <CheckBox checked={remember} onChange={setRemember}>
                  Lembrar de mim
                </CheckBox>
                <button type="button" className="link" onClick={() => switchMode('forgot')}>
                  Esqueci minha senha
                </button>
              </div>
            )}
            {mode === 'signup' && <AgreementCheck checked={agreed} onChange={setAgreed} />}
            {error && (
              <p className="login-error" role="alert">
                {error}
              </p>
            )}
            <Button type="submit" variant="primary" size="lg" loading={busy} className="login-submit">
              {titles[mode].submit}
            </Button>
            {mode === 'confirm' && password !== '' && (
              <Button
                size="lg"
                className="login-submit"
                disabled={busy}
                onClick={() => void run(() => auth.signIn(email, password, true))}
              >
                Já confirmei pelo link
              </Button>
            )}
            {asksCode && (
              <button
                type="button"
                className="link login-resend"
                disabled={wait.left > 0 || resending || busy}
                onClick={() => void resend()}
              >
                {wait.left > 0 ? `Reenviar código em ${wait.left}s` : 'Reenviar código'}
              </button>
            )}
          </form>
          {mode === 'signin' && (
            <p className="login-switch">
              Ainda não tem conta?{' '}
              <button type="button" className="link" onClick={() => switchMode('signup')}>
                Criar conta grátis
              </button>
            </p>
          )}
          {mode === 'signup' && (
            <p className="login-switch">
              Já tem conta?{' '}
              <button type="button" className="link" onClick={() => switchMode('signin')}>
                Entrar
              </button>
            </p>
          )}
          <p className="login-legal">
            <DocLink id="termos">Termos de Uso</DocLink>
            {' · '}
            <DocLink id="privacidade">Política de Privacidade</DocLink>
          </p>
        </div>
      </div>
    </div>
  );
}
