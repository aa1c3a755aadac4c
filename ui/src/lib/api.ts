// The interface's one door to the native side. Pages and providers call `api`; only the update
// installation and the title bar's window buttons use the bridge otherwise.
import { bridge, GENERIC_FAILURE } from './bridge';
import type { CommandName, Commands, EventName, Events } from './commands';
import { logError } from './errors';
import type {
  ActiveSession,
  DnsChoice,
  GameDrift,
  PriorityLevel,
  SessionSummary,
  Settings,
} from './types';

/** Invokes a named command; rejects with the command's pt-BR text. */
export function invoke<C extends CommandName>(
  cmd: C,
  args: Commands[C]['args'],
): Promise<Commands[C]['result']> {
  return bridge().invoke(cmd, args) as Promise<Commands[C]['result']>;
}

/**
 * Listens to a native event and hands each payload to the handler. The returned function may be
 * called at once: it waits for the listen to be in place and then removes it, so a component that
 * unmounts before the listen completed leaves no listener behind.
 */
export function onEvent<E extends EventName>(event: E, handler: (payload: Events[E]) => void): () => void {
  let live = true;
  const pending = bridge().listen(event, (payload) => {
    if (live) handler(payload as Events[E]);
  });
  // A listen the native side refused leaves nothing to remove and nothing to show: it is recorded.
  pending.catch((e: unknown) => logError(`evento ${event}: ${errorMessage(e)}`));
  return () => {
    if (!live) return;
    live = false;
    pending.then((unlisten) => unlisten()).catch(() => {});
  };
}

/** The text to show for a failure: a command's own sentence, an error's message, else a generic one. */
export function errorMessage(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return GENERIC_FAILURE;
}

export const desktopBackend = {
  mode: 'desktop' as const,

  getSystemInfo: () => invoke('get_system_info', {}),
  getMetrics: () => invoke('get_metrics', {}),
  getHardware: () => invoke('get_hardware', {}),
  getScan: (refresh: boolean) => invoke('get_scan', { refresh }),
  setDisplayRefresh: (device: string, hz: number) => invoke('set_display_refresh', { device, hz }),
  listTweaks: () => invoke('list_tweaks', {}),
  applyTweak: (id: string) => invoke('apply_tweak', { id }),
  revertTweak: (id: string) => invoke('revert_tweak', { id }),
  revertAllTweaks: () => invoke('revert_all_tweaks', {}),
  createRestorePoint: () => invoke('create_restore_point', {}),
  runFix: (id: string) => invoke('run_fix', { id }),
  scanCleanup: () => invoke('scan_cleanup', {}),
  runCleanup: (ids: string[]) => invoke('run_cleanup', { ids }),
  listProcesses: () => invoke('list_processes', {}),
  killProcesses: (pids: number[]) => invoke('kill_processes', { pids }),
  setProcessPriority: (pids: number[], level: PriorityLevel) =>
    invoke('set_process_priority', { pids, level }),
  listStartup: () => invoke('list_startup', {}),
  setStartupEnabled: (id: string, enabled: boolean) => invoke('set_startup_enabled', { id, enabled }),
  listGames: (refresh: boolean) => invoke('list_games', { refresh }),
  launchGame: (id: string) => invoke('launch_game', { id }),
  getGameOptimization: (id: string) => invoke('get_game_optimization', { id }),
  applyGameOptimization: (id: string, fpsCap?: number | null) =>
    invoke('apply_game_optimization', { id, fpsCap: fpsCap ?? null }),
  revertGameOptimization: (id: string) => invoke('revert_game_optimization', { id }),
  reapplyGameOptimization: (id: string) => invoke('reapply_game_optimization', { id }),
  listGameDrift: () => invoke('list_game_drift', {}),
  dismissGameDrift: (id: string) => invoke('dismiss_game_drift', { id }),
  setGameGpu: (id: string, dedicated: boolean) => invoke('set_game_gpu', { id, dedicated }),
  getLatencyContext: () => invoke('get_latency_context', {}),
  getSession: () => invoke('get_session', {}),
  listSessions: () => invoke('list_sessions', {}),
  listFreezeCandidates: () => invoke('list_freeze_candidates', {}),
  getFpsAccess: () => invoke('get_fps_access', {}),
  enableFpsCapture: () => invoke('enable_fps_capture', {}),
  getSettings: () => invoke('get_settings', {}),
  updateSettings: (settings: Settings) => invoke('update_settings', { settings }),
  openExternal: (target: string) => invoke('open_external', { target }),
  openUrl: (url: string) => invoke('open_external', { target: url }),
  openDataDir: () => invoke('open_data_dir', {}),
  readCrashLog: () => invoke('read_crash_log', {}),
  exitApp: () => invoke('exit_app', {}),
  netStatus: () => invoke('net_status', {}),
  netPingTest: () => invoke('net_ping_test', {}),
  netDnsTest: () => invoke('net_dns_test', {}),
  netSetDns: (choice: DnsChoice) => invoke('net_set_dns', { choice }),
  netRestoreDns: () => invoke('net_restore_dns', {}),

  getVersion: () => bridge().app('version') as Promise<string>,
  isVisible: () => bridge().window('isVisible') as Promise<boolean>,
  onSessionStarted: (handler: (session: ActiveSession) => void) => onEvent('session-started', handler),
  onSessionEnded: (handler: (summary: SessionSummary) => void) => onEvent('session-ended', handler),
  onGameDrift: (handler: (drift: GameDrift) => void) => onEvent('game-drift', handler),
  onVisibility: (handler: (visible: boolean) => void) => onEvent('app-visibility', handler),
};

export const api = desktopBackend;
export type Api = typeof desktopBackend;
