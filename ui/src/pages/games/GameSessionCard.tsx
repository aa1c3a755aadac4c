import { Leaf, MemoryStick, Rocket, Snowflake, Timer, Wifi, Zap, type LucideIcon } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { Button, Toggle } from '../../components/controls';
import { cx } from '../../components/cx';
import { api } from '../../lib/api';
import { DASH, formatDuration, formatPercent } from '../../lib/format';
import type { ActiveSession, SessionSummary, Settings } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { useQuery } from '../../providers/useQuery';
import { useSettingsChanges } from '../../providers/useSettingsChanges';
import { FreezeListPicker } from './FreezeListPicker';

const SESSION_POLL_MS = 5_000;
const HISTORY_POLL_MS = 15_000;
const HISTORY_SHOWN = 5;

interface SessionOptionProps {
  icon: LucideIcon;
  title: string;
  text: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
  extra?: ReactNode;
}

export function SessionOption({ icon: Icon, title, text, checked, disabled = false, onChange, extra }: SessionOptionProps) {
  return (
    <div className={cx('session-option', checked && 'on', disabled && 'disabled')}>
      <Icon size={18} className="session-option-icon" aria-hidden />
      <div className="session-option-text">
        <div className="session-option-title">{title}</div>
        <div className="session-option-desc">{text}</div>
        {extra}
      </div>
      <Toggle value={checked} onChange={onChange} disabled={disabled} label={title} />
    </div>
  );
}

function LiveLine({ session }: { session: ActiveSession }) {
  const seconds = Math.max(0, Math.floor(Date.now() / 1000) - session.startedAt);
  return (
    <div className="session-live" role="status">
      <span className="session-dot" aria-hidden />
      <span>
        <b>{session.game}</b> em sessão há {formatDuration(seconds)}
        {session.frozen.length > 0 && ` · congelados: ${session.frozen.join(', ')}`}
        {session.efficiency > 0 && ` · ${session.efficiency} apps no Modo Eficiência`}
      </span>
    </div>
  );
}

function startedText(startedAt: number): string {
  const d = new Date(startedAt * 1000);
  return `${d.toLocaleDateString('pt-BR', { dateStyle: 'short' })} ${d.toLocaleTimeString('pt-BR', { timeStyle: 'short' })}`;
}

function History({ sessions }: { sessions: readonly SessionSummary[] }) {
  return (
    <div className="session-history">
      <h3 className="session-history-title">Últimas sessões</h3>
      {sessions.slice(0, HISTORY_SHOWN).map((s, i) => (
        <div key={`${s.startedAt}-${i}`} className="session-row">
          <b className="session-row-game">{s.game}</b>
          <span className="muted">{startedText(s.startedAt)}</span>
          <span className="session-row-figure">
            <Timer size={13} aria-hidden /> {formatDuration(s.durationSecs)}
          </span>
          <span className="session-row-figure" title="Uso médio do processador">
            CPU {formatPercent(s.avgCpu)}
          </span>
          <span className="session-row-figure" title="Uso médio da placa de vídeo">
            GPU {formatPercent(s.avgGpu)}
          </span>
          <span className="session-row-figure" title="Pico de uso da memória">
            RAM máx. {formatPercent(s.peakRam)}
          </span>
          <span className="session-row-fps" title="FPS médio medido pela Prova Real">
            {s.fps ? `${Math.round(s.fps.avgFps)} FPS` : DASH}
          </span>
        </div>
      ))}
    </div>
  );
}

/** The automatic game session: its switch, what it does, the live session and the last ones. */
export function GameSessionCard() {
  const { toast } = useFeedback();
  // Until its answer a change shows as made; a refused one falls back to the stored record.
  const { shown: settings, error, pending, change } = useSettingsChanges();
  const updating = pending.length > 0;
  const [picking, setPicking] = useState(false);
  const session = useQuery(() => api.getSession(), SESSION_POLL_MS);
  const history = useQuery(() => api.listSessions(), HISTORY_POLL_MS);

  useEffect(() => {
    if (error) toast.error(error);
  }, [error, toast]);

  const on = settings?.autoBoost === true;
  const set = (key: keyof Settings) => (value: boolean) => change({ [key]: value });

  return (
    <section className={cx('card session-card', on && 'on')}>
      <div className="session-head">
        <Rocket size={22} className="session-head-icon" aria-hidden />
        <div className="session-head-text">
          <h2 className="session-title">Sessão de Jogo</h2>
          <p className="muted">Quando um jogo abre, o Quorvel prepara o PC. Quando fecha, tudo volta como estava.</p>
        </div>
        <Toggle
          value={on}
          onChange={set('autoBoost')}
          disabled={settings === null}
          busy={updating}
          label="Sessão de Jogo automática"
        />
      </div>

      {session.data && <LiveLine session={session.data} />}

      {settings && on && (
        <div className="session-options">
          <SessionOption
            icon={Leaf}
            title="Modo Eficiência nos apps de fundo"
            text="Navegador, Spotify e afins usam menos processador. O jogo nunca é tocado."
            checked={settings.sessionEfficiency}
            onChange={set('sessionEfficiency')}
          />
          <SessionOption
            icon={Snowflake}
            title="Congelar apps em segundo plano"
            text="Pausa os apps escolhidos enquanto você joga."
            checked={settings.sessionFreeze}
            onChange={set('sessionFreeze')}
            extra={
              <Button size="sm" variant="ghost" className="session-option-extra" onClick={() => setPicking(true)}>
                {settings.freezeList.length > 0
                  ? `${settings.freezeList.length} apps escolhidos · alterar`
                  : 'Escolher apps'}
              </Button>
            }
          />
          <SessionOption
            icon={MemoryStick}
            title="Liberar a RAM dos apps congelados"
            text="Mais RAM livre: a memória dos apps pausados vai para o disco."
            checked={settings.sessionTrim}
            disabled={!settings.sessionFreeze}
            onChange={set('sessionTrim')}
          />
          <SessionOption
            icon={Zap}
            title="Plano de desempenho só durante o jogo"
            text="Desempenho máximo só enquanto o jogo está aberto. Bom para notebooks."
            checked={settings.sessionPower}
            onChange={set('sessionPower')}
          />
          <SessionOption
            icon={Wifi}
            title="Modo Partida no Wi-Fi"
            text="O Wi-Fi para de procurar outras redes durante o jogo, o que evita picos de ping. Volta ao normal quando o jogo fecha."
            checked={settings.sessionWifi}
            onChange={set('sessionWifi')}
          />
        </div>
      )}

      {on && history.data && history.data.length > 0 && <History sessions={history.data} />}

      {picking && settings && (
        <FreezeListPicker
          selected={settings.freezeList}
          onClose={() => setPicking(false)}
          onSave={(names) => {
            setPicking(false);
            change(names.length > 0 ? { freezeList: names, sessionFreeze: true } : { freezeList: names });
          }}
        />
      )}
    </section>
  );
}
