// The 45 named commands and the four events: names, argument records and results.
// Argument keys are exactly what the native dispatcher reads; the names are fixed on both sides.
import type { Channel } from './bridge/client';
import type {
  ActiveSession,
  CleanupCategory,
  CleanupResult,
  DnsChoice,
  DnsResult,
  FpsAccess,
  FreezeCandidate,
  GameDrift,
  GameInfo,
  GameOptimization,
  HardwareReport,
  KillResult,
  LatencyContext,
  MetricsSample,
  NetStatus,
  PingResult,
  PriorityLevel,
  ProcessGroup,
  RevertAllResult,
  ScanReport,
  SessionSummary,
  Settings,
  StartupItem,
  SystemInfo,
  TweakStatus,
} from './types';

/** Commands without arguments are sent an empty object. */
export type NoArgs = Record<string, never>;

interface Command<A, R> {
  args: A;
  result: R;
}

export interface Commands {
  get_system_info: Command<NoArgs, SystemInfo>;
  get_metrics: Command<NoArgs, MetricsSample>;
  get_hardware: Command<NoArgs, HardwareReport>;
  get_scan: Command<{ refresh: boolean }, ScanReport>;
  set_display_refresh: Command<{ device: string; hz: number }, number>;
  list_tweaks: Command<NoArgs, TweakStatus[]>;
  apply_tweak: Command<{ id: string }, TweakStatus>;
  revert_tweak: Command<{ id: string }, TweakStatus>;
  revert_all_tweaks: Command<NoArgs, RevertAllResult>;
  create_restore_point: Command<NoArgs, string>;
  run_fix: Command<{ id: string }, string>;
  scan_cleanup: Command<NoArgs, CleanupCategory[]>;
  run_cleanup: Command<{ ids: string[] }, CleanupResult>;
  list_processes: Command<NoArgs, ProcessGroup[]>;
  kill_processes: Command<{ pids: number[] }, KillResult>;
  set_process_priority: Command<{ pids: number[]; level: PriorityLevel }, number>;
  list_startup: Command<NoArgs, StartupItem[]>;
  set_startup_enabled: Command<{ id: string; enabled: boolean }, null>;
  list_games: Command<{ refresh: boolean }, GameInfo[]>;
  launch_game: Command<{ id: string }, null>;
  get_game_optimization: Command<{ id: string }, GameOptimization>;
  apply_game_optimization: Command<{ id: string; fpsCap: number | null }, number>;
  revert_game_optimization: Command<{ id: string }, null>;
  reapply_game_optimization: Command<{ id: string }, number>;
  list_game_drift: Command<NoArgs, GameDrift[]>;
  dismiss_game_drift: Command<{ id: string }, null>;
  set_game_gpu: Command<{ id: string; dedicated: boolean }, null>;
  get_latency_context: Command<NoArgs, LatencyContext>;
  get_session: Command<NoArgs, ActiveSession | null>;
  list_sessions: Command<NoArgs, SessionSummary[]>;
  list_freeze_candidates: Command<NoArgs, FreezeCandidate[]>;
  get_fps_access: Command<NoArgs, FpsAccess>;
  enable_fps_capture: Command<NoArgs, string>;
  get_settings: Command<NoArgs, Settings>;
  update_settings: Command<{ settings: Settings }, Settings>;
  open_external: Command<{ target: string }, null>;
  open_data_dir: Command<NoArgs, null>;
  read_crash_log: Command<NoArgs, string>;
  exit_app: Command<NoArgs, null>;
  net_status: Command<NoArgs, NetStatus>;
  net_ping_test: Command<NoArgs, PingResult[]>;
  net_dns_test: Command<NoArgs, DnsResult[]>;
  net_set_dns: Command<{ choice: DnsChoice }, null>;
  net_restore_dns: Command<NoArgs, null>;
  /** Fractions 0..1 of the download arrive on the channel, or -1 while its size is unknown. */
  install_update: Command<{ progress: Channel<number> }, boolean>;
}

export type CommandName = keyof Commands;

export interface Events {
  'session-started': ActiveSession;
  'session-ended': SessionSummary;
  'game-drift': GameDrift;
  'app-visibility': boolean;
}

export type EventName = keyof Events;
