import { Power } from 'lucide-react';
import { Button, SettingGroup, SettingRow, Toggle } from '../../components';
import { api, errorMessage } from '../../lib/api';
import { useFeedback } from '../../providers/FeedbackProvider';
import { usePrefs } from '../../providers/PrefsProvider';
import { useSettingsChanges } from '../../providers/useSettingsChanges';

type Switch = 'startWithWindows' | 'startMinimized' | 'closeToTray';

export function GeneralSection() {
  // The switches show the stored record: a switch whose change is on its way waits, busy.
  const { stored: settings, pending, change } = useSettingsChanges();
  const { prefs, setPrefs } = usePrefs();
  const { toast } = useFeedback();
  const toggle = (key: Switch, label: string, disabled = false) => (
    <Toggle
      label={label}
      value={settings?.[key] ?? false}
      disabled={!settings || disabled}
      busy={pending.some((c) => key in c.changes)}
      onChange={(v) => change({ [key]: v })}
    />
  );

  return (
    <>
      <SettingGroup title="Ao ligar o PC">
        <SettingRow
          title="Iniciar com o Windows"
          desc="Deixa a Sessão de Jogo automática pronta sem você precisar abrir o Quorvel."
          control={toggle('startWithWindows', 'Iniciar com o Windows')}
        />
        <SettingRow
          title="Começar minimizado"
          desc="Ao ligar o PC, o Quorvel fica só no ícone perto do relógio."
          control={toggle('startMinimized', 'Começar minimizado', !settings?.startWithWindows)}
        />
      </SettingGroup>
      <SettingGroup title="Janela">
        <SettingRow
          title="Fechar para a bandeja"
          desc="O X da janela esconde o Quorvel em vez de fechar, e a Sessão de Jogo continua funcionando. Para sair de verdade, clique com o botão direito no ícone da bandeja."
          control={toggle('closeToTray', 'Fechar para a bandeja')}
        />
        <SettingRow
          title="Avisos da Sessão de Jogo"
          desc="Mostra um aviso quando um jogo abre e quando fecha."
          control={
            <Toggle
              label="Avisos da Sessão de Jogo"
              value={prefs.sessionToasts}
              onChange={(v) => setPrefs({ sessionToasts: v })}
            />
          }
        />
        <SettingRow
          title="Fechar o Quorvel agora"
          desc="Encerra o app. Apps congelados pela Sessão de Jogo voltam ao normal."
          control={
            <Button icon={Power} onClick={() => api.exitApp().catch((e: unknown) => toast.error(errorMessage(e)))}>
              Sair do Quorvel
            </Button>
          }
        />
      </SettingGroup>
    </>
  );
}
