import { Download, FolderOpen, RefreshCw, Undo2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { AppIcon, Button, Logo, SettingGroup, SettingRow } from '../../components';
import { api, errorMessage } from '../../lib/api';
import { isDesktop } from '../../lib/bridge';
import { formatBytes } from '../../lib/format';
import { useFeedback } from '../../providers/FeedbackProvider';
import { useLegalDoc } from '../../providers/LegalDocProvider';
import { useMetrics } from '../../providers/MetricsProvider';
import { useReport } from '../../providers/ReportProvider';
import { useTour } from '../../providers/TourProvider';
import { useTweaks } from '../../providers/TweaksProvider';
import { useUpdates } from '../../providers/UpdateProvider';
import { cpuLabel, gpuDescription, gpuNames, revertAllDescription, updatesDescription } from './settings';

function UpdatesRow() {
  const { available, checking, progress, lastCheck, checkNow, install } = useUpdates();
  const { toast } = useFeedback();
  const [installing, setInstalling] = useState(false);

  const update = async () => {
    setInstalling(true);
    try {
      await install();
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      setInstalling(false);
    }
  };
  const check = async () => {
    try {
      if (!(await checkNow())) toast.success('O Quorvel já está na versão mais recente.');
    } catch {
      toast.error('Não foi possível procurar atualizações agora. Confira sua internet.');
    }
  };

  return (
    <SettingRow
      title="Atualizações"
      desc={updatesDescription(available, lastCheck)}
      control={
        available ? (
          <Button variant="primary" icon={Download} loading={installing || progress !== null} onClick={() => void update()}>
            Atualizar agora
          </Button>
        ) : (
          <Button icon={RefreshCw} loading={checking} onClick={() => void check()}>
            Procurar atualizações
          </Button>
        )
      }
    />
  );
}

function RestorePointButton() {
  const { toast } = useFeedback();
  const [busy, setBusy] = useState(false);
  const create = async () => {
    setBusy(true);
    try {
      toast.success(await api.createRestorePoint());
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button loading={busy} onClick={() => void create()}>
      Criar agora
    </Button>
  );
}

export function AboutSection() {
  const [version, setVersion] = useState<string | null>(null);
  const { info } = useMetrics();
  const { tweaks, bulkBusy, revertAll } = useTweaks();
  const { toast } = useFeedback();
  const report = useReport();
  const tour = useTour();
  const legal = useLegalDoc();
  const applied = (tweaks ?? []).filter((t) => t.appliedByQuorvel).length;

  useEffect(() => {
    let live = true;
    api.getVersion().then(
      (v) => live && setVersion(v),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <>
      <div className="about-head">
        <AppIcon size={52} />
        <div>
          <Logo height={22} />
          <div className="about-version">
            Versão {version ?? '…'} · app para Windows
          </div>
        </div>
      </div>
      <SettingGroup title="Quorvel">
        {isDesktop() && <UpdatesRow />}
        <SettingRow
          title="Relatar um problema"
          desc="Algo deu errado ou tem uma ideia? Conte para a gente."
          control={<Button onClick={() => report.open()}>Relatar</Button>}
        />
        <SettingRow
          title="Tutorial"
          desc="Rever o passo a passo que mostra onde fica cada coisa."
          control={<Button onClick={() => tour.restart()}>Ver tutorial</Button>}
        />
        <SettingRow
          title="Termos e privacidade"
          desc="Os documentos que explicam os seus direitos e o que fazemos com os seus dados."
          control={
            <div className="setting-buttons">
              <Button variant="ghost" onClick={() => legal.open('termos')}>
                Termos de Uso
              </Button>
              <Button variant="ghost" onClick={() => legal.open('privacidade')}>
                Privacidade
              </Button>
            </div>
          }
        />
      </SettingGroup>
      {info && (
        <SettingGroup title="Seu PC">
          <SettingRow
            title="Processador"
            desc={`${info.cpuPhysicalCores ?? '?'} núcleos · ${info.cpuLogicalCores} threads`}
            control={<span className="setting-value">{cpuLabel(info.cpuName)}</span>}
          />
          <SettingRow
            title="Placa de vídeo"
            desc={gpuDescription(info.gpus)}
            control={<span className="setting-value">{gpuNames(info.gpus)}</span>}
          />
          <SettingRow
            title="Memória e sistema"
            control={<span className="setting-value">{`${formatBytes(info.ramTotal, 0)} · ${info.osName}`}</span>}
          />
        </SettingGroup>
      )}
      <SettingGroup title="Segurança do seu PC">
        <SettingRow
          title="Ponto de restauração"
          desc="Cria uma cópia de segurança do Windows antes de grandes mudanças."
          control={<RestorePointButton />}
        />
        <SettingRow
          title="Desfazer todas as otimizações"
          desc={revertAllDescription(applied)}
          control={
            <Button icon={Undo2} disabled={applied === 0} loading={bulkBusy} onClick={() => void revertAll()}>
              Desfazer tudo
            </Button>
          }
        />
        <SettingRow
          title="Pasta de dados"
          desc="Onde ficam os backups das otimizações e as preferências."
          control={
            <Button icon={FolderOpen} onClick={() => api.openDataDir().catch((e: unknown) => toast.error(errorMessage(e)))}>
              Abrir pasta
            </Button>
          }
        />
      </SettingGroup>
      <p className="about-footnote">
        Seguro com anti-cheat: o Quorvel nunca lê, injeta ou altera o processo de um jogo, nunca toca em anti-cheats
        (Vanguard, Easy Anti-Cheat, BattlEye e outros) e só muda configurações que podem ser desfeitas, guardando uma cópia
        de tudo.
      </p>
    </>
  );
}
