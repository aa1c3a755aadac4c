import { Gamepad2, Play, RefreshCw, Sparkles } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Badge, Button, EmptyState, PageHeader, Skeleton } from '../../components';
import { DriftBanners } from '../../components/DriftBanners';
import { api, errorMessage } from '../../lib/api';
import { afterPaint } from '../../lib/firstPaint';
import { formatBytes } from '../../lib/format';
import type { GameInfo } from '../../lib/types';
import { useFeedback } from '../../providers/FeedbackProvider';
import { GameCover } from './GameCover';
import { GamePanel } from './GamePanel';
import { GameSessionCard } from './GameSessionCard';
import './games.css';

const launcherLabels: Record<string, string> = {
  steam: 'Steam',
  epic: 'Epic Games',
  riot: 'Riot',
  battlenet: 'Battle.net',
  ea: 'EA app',
  ubisoft: 'Ubisoft',
  emulator: 'Emulador',
  other: 'Outro',
};

export function launcherLabel(launcher: string): string {
  return launcherLabels[launcher] ?? 'Outro';
}

const RESCAN_LABEL = 'Procurar de novo';

function GameCard({ game, onOpen }: { game: GameInfo; onOpen: () => void }) {
  const { toast } = useFeedback();
  const [launching, setLaunching] = useState(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const play = async () => {
    setLaunching(true);
    try {
      await api.launchGame(game.id);
      toast.info(`Abrindo ${game.name}…`);
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      if (alive.current) setLaunching(false);
    }
  };

  return (
    <article className="game-card">
      {game.hasProfile && (
        <Badge tone="accent" className="game-profile-badge" title="O Quorvel sabe otimizar as configurações deste jogo">
          <Sparkles size={12} aria-hidden /> Perfil Quorvel
        </Badge>
      )}
      <GameCover game={game} />
      <div className="game-card-body">
        <h2 className="game-name" title={game.name}>
          {game.name}
        </h2>
        <div className="game-card-row">
          <Badge>{launcherLabel(game.launcher)}</Badge>
          {game.sizeBytes != null && <span className="muted game-size">{formatBytes(game.sizeBytes, 0)}</span>}
          <span className="game-card-actions">
            <Button size="sm" onClick={onOpen}>
              Otimizar
            </Button>
            {game.canLaunch && (
              <Button
                size="sm"
                variant="primary"
                icon={Play}
                loading={launching}
                aria-label={`Jogar ${game.name}`}
                className="game-play"
                onClick={() => void play()}
              />
            )}
          </span>
        </div>
      </div>
    </article>
  );
}

/** The installed games, the game session and the drift banners; each game opens its panel. */
export default function GamesPage() {
  const { toast } = useFeedback();
  const [games, setGames] = useState<GameInfo[] | null>(null);
  const [loading, setLoading] = useState(true);
  const [rescanning, setRescanning] = useState(false);
  const [open, setOpen] = useState<GameInfo | null>(null);
  const [driftKey, setDriftKey] = useState(0);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const cancel = afterPaint(() =>
      api.listGames(false).then(
        (list) => {
          if (!alive.current) return;
          setGames(list);
          setLoading(false);
        },
        (e: unknown) => {
          if (!alive.current) return;
          setLoading(false);
          toast.error(errorMessage(e));
        },
      ),
    );
    return () => {
      alive.current = false;
      cancel();
    };
  }, [toast]);

  const rescan = async () => {
    setRescanning(true);
    try {
      const list = await api.listGames(true);
      if (alive.current) {
        setGames(list);
        setLoading(false);
      }
    } catch (e) {
      if (alive.current) toast.error(errorMessage(e));
    } finally {
      if (alive.current) setRescanning(false);
    }
  };

  const close = () => {
    setOpen(null);
    setDriftKey((k) => k + 1);
  };

  return (
    <div className="page games">
      <PageHeader
        title="Jogos"
        subtitle="Seus jogos, com otimização sob medida para cada um e a Sessão de Jogo automática."
        actions={
          <Button icon={RefreshCw} loading={rescanning} onClick={() => void rescan()}>
            {RESCAN_LABEL}
          </Button>
        }
      />
      <div className="games-stack">
        <GameSessionCard />
        <DriftBanners key={driftKey} />
        {loading ? (
          <div className="games-grid" aria-busy>
            {[0, 1, 2, 3].map((i) => (
              <Skeleton key={i} height={200} />
            ))}
          </div>
        ) : games && games.length > 0 ? (
          <div className="games-grid">
            {games.map((g) => (
              <GameCard key={g.id} game={g} onOpen={() => setOpen(g)} />
            ))}
          </div>
        ) : (
          <div className="card">
            <EmptyState
              icon={Gamepad2}
              title="Nenhum jogo encontrado"
              text={`O Quorvel procura jogos instalados pela Steam e pela Epic Games. Instale um jogo por um desses launchers e clique em "${RESCAN_LABEL}".`}
            />
          </div>
        )}
      </div>
      {open && <GamePanel key={open.id} game={open} cover={<GameCover game={open} />} onClose={close} />}
    </div>
  );
}
