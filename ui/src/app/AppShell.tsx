import { Component, Suspense, useEffect, useRef, useState, type ReactNode } from 'react';
import { EmptyState, Skeleton, TitleBar } from '../components';
import { cx } from '../components/cx';
import { adjustCount } from '../components/DriftBanners';
import { api, errorMessage } from '../lib/api';
import { GENERIC_FAILURE } from '../lib/bridge';
import { logError } from '../lib/errors';
import { listenAfterPaint } from '../lib/firstPaint';
import type { ActiveSession, GameDrift, SessionSummary } from '../lib/types';
import { useFeedback, type Feedback } from '../providers/FeedbackProvider';
import { useNav } from '../providers/NavProvider';
import { usePrefs } from '../providers/PrefsProvider';
import { UpdateBar } from './accounts';
import { pages } from './pages';
import { Sidebar } from './Sidebar';

export function sessionStartedText(session: ActiveSession): string {
  const details: string[] = [];
  if (session.frozen.length > 0) details.push(`${session.frozen.length} apps congelados`);
  if (session.efficiency !== 0) details.push(`${session.efficiency} no Modo Eficiência`);
  return `Sessão de Jogo ativa: ${session.game}${details.length > 0 ? ` (${details.join(', ')})` : ''}.`;
}

export function sessionEndedText(summary: SessionSummary): string {
  return `${summary.game} fechado após ${Math.round(summary.durationSecs / 60)} min. Tudo voltou ao normal.`;
}

export function driftText(drift: GameDrift): string {
  return `${drift.game} desfez ${adjustCount(drift.labels.length)} do Quorvel (provavelmente uma atualização do jogo).`;
}

/** The shell's answers to what the native side pushes: game-session and drift toasts. */
function useShellEvents(feedback: Feedback, sessionToasts: boolean) {
  const { toast } = feedback;
  useEffect(() => {
    if (!sessionToasts) return;
    const offStarted = listenAfterPaint(() => api.onSessionStarted((s) => toast.success(sessionStartedText(s))));
    const offEnded = listenAfterPaint(() => api.onSessionEnded((s) => toast.info(sessionEndedText(s))));
    return () => {
      offStarted();
      offEnded();
    };
  }, [toast, sessionToasts]);

  useEffect(
    () =>
      listenAfterPaint(() =>
        api.onGameDrift((drift) =>
          toast.info(driftText(drift), {
            label: 'Reaplicar',
            onClick: () => {
              api.reapplyGameOptimization(drift.gameId).then(
                () => toast.success(`${drift.game}: ajustes do Quorvel de volta.`),
                (e: unknown) => toast.error(errorMessage(e)),
              );
            },
          }),
        ),
      ),
    [toast],
  );
}

function PageLoading() {
  return (
    <div className="page" aria-busy="true">
      <Skeleton height={30} className="page-loading-title" />
      <Skeleton height={160} />
    </div>
  );
}

/** A page that fails to draw (or to load) takes only itself down, not the shell. */
class PageBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  override componentDidCatch(error: unknown) {
    logError(`página: ${errorMessage(error)}`);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="page">
        <EmptyState title={GENERIC_FAILURE} />
      </div>
    );
  }
}

/** The signed-in window: title bar, sidebar and the current page. */
export function AppShell() {
  const feedback = useFeedback();
  const { prefs } = usePrefs();
  const { page } = useNav();
  useShellEvents(feedback, prefs.sessionToasts);
  const Page = (pages.get(page) ?? pages.get('dashboard'))?.Page;
  const main = useRef<HTMLElement>(null);
  const [navigated, setNavigated] = useState(false);
  const firstPage = useRef(page);
  useEffect(() => {
    if (page === firstPage.current && !navigated) return;
    setNavigated(true);
    main.current?.scrollTo?.(0, 0);
  }, [page, navigated]);
  return (
    <div className="shell">
      <TitleBar />
      <Sidebar />
      <main className={cx('shell-main', navigated && 'navigated')} ref={main}>
        <PageBoundary key={page}>
          <Suspense fallback={<PageLoading />}>{Page && <Page />}</Suspense>
        </PageBoundary>
      </main>
      <UpdateBar />
    </div>
  );
}
