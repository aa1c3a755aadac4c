import { Power } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Button, SettingGroup, SettingRow, Toggle } from '../../components';
import { api, errorMessage } from '../../lib/api';
import type { Settings } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { usePrefs } from '../../providers/PrefsProvider';
import { useQuery } from '../../providers/useQuery';

type Switch = 'startWithWindows' | 'startMinimized' | 'closeToTray';

/**
 * The native settings and their changes. Changes run one after the other, each built on the
 * record the previous one was answered with, so two quick changes both land.
 */
function useSettingsChanges() {
  const { data: settings, setData } = useQuery(api.getSettings);
  const { toast } = useFeedback();
  const [busy, setBusy] = useState<ReadonlySet<Switch>>(new Set());
  const latest = useRef<Settings | null>(null);
  const queue = useRef<Promise<void>>(Promise.resolve());
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => {
    if (settings && latest.current === null) latest.current = settings;
  }, [settings]);

  const change = useCallback(
    (key: Switch, value: boolean) => {
      if (!latest.current) return;
      setBusy((b) => new Set(b).add(key));
      queue.current = queue.current.then(async () => {
        const base = latest.current;
        if (!base) return;
        try {
          const saved = await api.updateSettings({ ...base, [key]: value });
          latest.current = saved;
          if (live.current) setData(saved);
        } catch (e) {
          if (live.current) toast.error(errorMessage(e));
        } finally {
          if (live.current) {
            setBusy((b) => {
              const next = new Set(b);
              next.delete(key);
              return next;
            });
          }
        }
      });
    },
    [setData, toast],
  );

  return { settings, busy, change };
}

export function GeneralSection() {
  const { settings, busy, change } = useSettingsChanges();
  const { prefs, setPrefs } = usePrefs();
  const { toast } = useFeedback();
  const toggle = (key: Switch, label: string, disabled = false) => (
    <Toggle
      label={label}
      value={settings?.[key] ?? false}
      disabled={!settings || disabled}
      busy={busy.has(key)}
      onChange={(v) => change(key, v)}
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
