import { LogOut } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { Badge, Button, SettingGroup, SettingRow } from '../../components';
import { errorMessage } from '../../lib/api';
import { formatDate, initials } from '../../lib/format';
import { useAuth } from '../../providers/AuthProvider';
import { useFeedback } from '../../providers/FeedbackProvider';
import { ChangePasswordModal } from './ChangePasswordModal';
import { DeleteAccountModal } from './DeleteAccountModal';

export const NAME_MAX = 60;

/** Whether a typed name may be saved: at least 2 characters once trimmed, and not the current one. */
export function nameChanged(typed: string, current: string): boolean {
  const name = typed.trim();
  return name.length >= 2 && name !== current;
}

function NameForm({ current }: { current: string }) {
  const { updateName } = useAuth();
  const { toast } = useFeedback();
  const [name, setName] = useState(current);
  const [saving, setSaving] = useState(false);

  const save = async (e: FormEvent) => {
    e.preventDefault();
    if (!nameChanged(name, current) || saving) return;
    setSaving(true);
    try {
      await updateName(name.trim());
      toast.success('Nome atualizado.');
    } catch (err) {
      toast.error(errorMessage(err));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="name-form" onSubmit={(e) => void save(e)}>
      <input
        className="text-input"
        aria-label="Nome"
        value={name}
        maxLength={NAME_MAX}
        onChange={(e) => setName(e.target.value)}
        autoComplete="name"
      />
      <Button type="submit" size="sm" variant="primary" disabled={!nameChanged(name, current)} loading={saving}>
        Salvar
      </Button>
    </form>
  );
}

export function AccountSection() {
  const { user, signOut } = useAuth();
  const [dialog, setDialog] = useState<'password' | 'delete' | null>(null);
  if (!user) return null;
  return (
    <>
      <div className="account-head">
        <span className="avatar avatar-lg" aria-hidden>
          {initials(user.name)}
        </span>
        <div className="account-head-text">
          <h3 className="account-name">{user.name}</h3>
          <div className="account-email selectable">{user.email}</div>
        </div>
      </div>
      <SettingGroup title="Perfil">
        <SettingRow title="Nome" desc="Como você aparece no Quorvel." control={<NameForm key={user.name} current={user.name} />} />
        <SettingRow
          title="E-mail"
          desc="O endereço que você usa para entrar no Quorvel."
          control={<span className="setting-value selectable">{user.email}</span>}
        />
        <SettingRow title="Membro desde" control={<span className="setting-value">{formatDate(user.createdAt)}</span>} />
      </SettingGroup>
      <SettingGroup title="Segurança">
        <SettingRow
          title="Senha"
          desc="Use pelo menos 8 caracteres. Uma senha que você não usa em outros sites é o ideal."
          control={<Button onClick={() => setDialog('password')}>Alterar senha</Button>}
        />
        <SettingRow
          title="Onde sua conta fica"
          desc="Na nuvem do Quorvel. Entre em qualquer PC com o mesmo e-mail."
          control={<Badge tone="green">Nuvem</Badge>}
        />
        <SettingRow
          title="Sair da conta"
          desc="Você volta para a tela de login. As otimizações continuam aplicadas."
          control={
            <Button icon={LogOut} onClick={() => void signOut()}>
              Sair
            </Button>
          }
        />
      </SettingGroup>
      <SettingGroup title="Zona de perigo" danger>
        <SettingRow
          title="Excluir conta"
          desc="Apaga sua conta e os seus dados na nuvem do Quorvel. Não dá para desfazer."
          control={
            <Button variant="danger" onClick={() => setDialog('delete')}>
              Excluir conta
            </Button>
          }
        />
      </SettingGroup>
      {dialog === 'password' && <ChangePasswordModal onClose={() => setDialog(null)} />}
      {dialog === 'delete' && <DeleteAccountModal onClose={() => setDialog(null)} />}
    </>
  );
}
