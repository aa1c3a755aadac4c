import { ShieldCheck, Wifi, Zap } from 'lucide-react';
import { useState } from 'react';
import { Badge, Button, Toggle } from '../../components';
import { TweakCard } from '../../components/TweakCard';
import { api, errorMessage } from '../../lib/api';
import type { NetStatus } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { useTweaks } from '../../providers/TweaksProvider';
import { useQuery } from '../../providers/useQuery';
import { DnsCard } from './DnsCard';
import { OptionRow } from './OptionRow';

function wifiMatchNote(status: NetStatus | null, autoBoost: boolean | undefined): string {
  if (status?.connection.kind !== 'wifi') return 'Você está no cabo: não precisa (o cabo já não tem esse problema).';
  return autoBoost ? 'Liga junto com a Sessão de Jogo.' : 'Funciona com a Sessão de Jogo ligada (tela Jogos).';
}

function DeliveryOptimization({ mode }: { mode: string | null }) {
  if (mode === 'Internet') {
    return (
      <>
        O Windows está enviando atualizações para outros PCs pela internet, usando o seu upload. Isso pode aumentar o
        ping durante o jogo. Desligue em "Permitir downloads de outros PCs" ou deixe só "Dispositivos na minha rede
        local".
      </>
    );
  }
  if (mode !== null) return <>Tudo certo: o Windows não usa a sua internet para enviar atualizações a PCs de fora.</>;
  return <>Verificando…</>;
}

/** The connection's own settings: Wi-Fi match mode, the Wi-Fi power tweak, DNS, Delivery Optimization. */
export function ConnectionCard({ status, reload }: { status: NetStatus | null; reload: () => void }) {
  const { toast } = useFeedback();
  const { tweaks } = useTweaks();
  const settings = useQuery(api.getSettings);
  const [saving, setSaving] = useState(false);
  const wifiPower = tweaks?.find((t) => t.id === 'wifi_power_max');
  const isWifi = status?.connection.kind === 'wifi';
  const sessionWifi = settings.data?.sessionWifi ?? false;

  const setWifiMatch = async (on: boolean) => {
    const loaded = settings.data;
    if (!loaded) return;
    setSaving(true);
    try {
      await api.updateSettings({ ...loaded, sessionWifi: on });
      await settings.refresh();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="card ping-card connection-card">
      <h2 className="card-title">
        <Zap size={15} aria-hidden /> Otimizações de conexão
      </h2>
      <OptionRow
        icon={Wifi}
        highlighted={sessionWifi && isWifi}
        title={
          <>
            Modo Partida no Wi-Fi
            {status?.wifiMatchActive && <Badge tone="green">Ativo agora</Badge>}
          </>
        }
        desc="Durante a partida, o Wi-Fi para de procurar outras redes em segundo plano. Cada busca deixa a placa sem receber pacotes por 100 ms ou mais, o que vira pico de ping. Volta ao normal sozinho quando o jogo fecha."
        control={<Toggle value={sessionWifi} busy={saving} label="Modo Partida no Wi-Fi" onChange={(on) => void setWifiMatch(on)} />}
      >
        <div className="option-note">{wifiMatchNote(status, settings.data?.autoBoost)}</div>
      </OptionRow>
      {wifiPower && (
        <div className="option-separated">
          <TweakCard tweak={wifiPower} icon={Wifi} />
        </div>
      )}
      <DnsCard status={status} onChanged={reload} />
      <OptionRow
        icon={ShieldCheck}
        title="Atualizações do Windows usando sua internet"
        desc={<DeliveryOptimization mode={status?.deliveryMode ?? null} />}
      >
        {status?.deliveryMode === 'Internet' && (
          <div className="option-actions">
            <Button
              size="sm"
              onClick={() => void api.openExternal('ms-settings:delivery-optimization').catch(() => {})}
            >
              Abrir configuração do Windows
            </Button>
          </div>
        )}
      </OptionRow>
    </section>
  );
}
