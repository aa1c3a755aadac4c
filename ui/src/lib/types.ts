// Records that cross the command boundary, keyed exactly as the native side writes them.
// Integers are plain numbers (64-bit counts stay far below 2^53); "or null" fields are written
// by the native side as null, never left out.

// ---- System, metrics, check-up, hardware --------------------------------------------------

export interface GpuInfo {
  name: string;
  vendor: 'NVIDIA' | 'AMD' | 'Intel' | 'Outro';
  dedicatedMemory: number;
  sharedMemory: number;
  hagsSupported: boolean | null;
  hagsEnabled: boolean | null;
  outputs: number;
}

export interface Battery {
  percent: number | null;
  onAc: boolean;
}

export interface SystemInfo {
  osName: string;
  osVersion: string;
  hostName: string;
  cpuName: string;
  cpuPhysicalCores: number | null;
  cpuLogicalCores: number;
  ramTotal: number;
  gpus: GpuInfo[];
  isAdmin: boolean;
  battery: Battery | null;
  uptimeSecs: number;
}

export interface MetricsSample {
  timestamp: number;
  cpuUsage: number;
  cpuPerCore: number[];
  cpuMhz: number;
  cpuBaseMhz: number;
  cpuPerfPct: number | null;
  cpuLimitPct: number | null;
  cpuTempC: number | null;
  gpuTempC: number | null;
  ramUsed: number;
  ramTotal: number;
  gpuUsage: number | null;
  gpuDedicatedUsed: number | null;
  gpuSharedUsed: number | null;
  battery: Battery | null;
}

export interface DisplayInfo {
  device: string;
  name: string;
  primary: boolean;
  width: number;
  height: number;
  currentHz: number;
  maxHz: number;
}

export type Severity = 'critical' | 'warning' | 'info' | 'good';
export type FindingCategory = 'display' | 'windows' | 'hardware' | 'storage' | 'health';
export type FixKind = 'refresh' | 'admin' | 'tweak' | 'open' | 'page';

export interface FindingFix {
  kind: FixKind;
  target: string;
  label: string;
}

export interface Finding {
  id: string;
  severity: Severity;
  category: FindingCategory;
  title: string;
  detail: string;
  impact: string | null;
  fix: FindingFix | null;
}

export interface ScanReport {
  score: number;
  scannedAt: number;
  model: string;
  findings: Finding[];
  displays: DisplayInfo[];
}

export interface RamStick {
  sizeGb: number;
  ratedMhz: number;
  runningMhz: number;
  slot: string;
}

export interface HardwareGpu {
  vendor: 'NVIDIA' | 'AMD' | 'Intel' | 'Outro';
  vramGb: number;
  name: string;
}

export interface HardwareReport {
  boardMaker: string;
  boardModel: string;
  boardBrand: 'asus' | 'msi' | 'gigabyte' | 'asrock' | 'oem' | 'outro';
  chipset: string | null;
  biosVersion: string;
  biosDate: string;
  /** Null when the BIOS date cannot be read. */
  biosAgeYears: number | null;
  cpu: string;
  cpuVendor: 'amd' | 'intel';
  cpuGen: number | null;
  cpuUnlocked: boolean;
  cores: number;
  threads: number;
  isLaptop: boolean;
  model: string;
  sticks: RamStick[];
  ramTotalGb: number;
  ramKind: string;
  ramChannel: 'single' | 'dual' | 'mixed' | 'unknown';
  xmp: 'off' | 'locked' | 'check' | 'on' | 'na';
  xmpLockedReason: string | null;
  rebar: 'off' | 'on' | 'unsupported' | 'unknown';
  firmware: string;
  secureBoot: 'on' | 'off' | 'unknown';
  gpuResets7d: number;
  gpus: HardwareGpu[];
}

// ---- Tweaks, fixes, cleanup -----------------------------------------------------------------

export interface TweakStatus {
  id: string;
  name: string;
  description: string;
  category: 'energia' | 'jogos' | 'graficos' | 'entrada' | 'sistema' | 'rede';
  impact: 'alto' | 'medio' | 'baixo';
  requiresAdmin: boolean;
  requiresRestart: boolean;
  recommended: boolean;
  applied: boolean;
  appliedByQuorvel: boolean;
  available: boolean;
  note: string | null;
}

export interface RevertAllResult {
  tweaks: TweakStatus[];
  errors: string[];
}

export interface CleanupCategory {
  id: string;
  name: string;
  description: string;
  path: string;
  size: number;
  files: number;
}

export interface CleanupResult {
  freed: number;
  deleted: number;
  skipped: number;
}

// ---- Processes, startup, sessions -----------------------------------------------------------

export type PriorityLevel = 'high' | 'above_normal' | 'normal' | 'below_normal' | 'idle';

export interface ProcessGroup {
  name: string;
  count: number;
  pids: number[];
  cpu: number;
  memory: number;
  protected: boolean;
  /** The level names that can be set, plus "realtime", which is only ever reported. */
  priority: PriorityLevel | 'realtime' | null;
  exe: string | null;
}

export interface KillResult {
  killed: number;
  failed: number;
}

export interface StartupItem {
  id: string;
  name: string;
  command: string;
  location: string;
  enabled: boolean;
  requiresAdmin: boolean;
}

export interface FreezeCandidate {
  name: string;
  memory: number;
  running: boolean;
}

export interface ActiveSession {
  game: string;
  startedAt: number;
  frozen: string[];
  efficiency: number;
  wifiMatch: boolean;
}

export interface FpsStats {
  frames: number;
  seconds: number;
  avgFps: number;
  low1Fps: number;
  low01Fps: number;
  stutters: number;
  gpuBusy: number | null;
  cpuBusy: number | null;
}

export interface SessionSummary {
  game: string;
  startedAt: number;
  durationSecs: number;
  frozenApps: number;
  avgCpu: number;
  peakRam: number;
  avgGpu: number | null;
  gpuBusyShare: number | null;
  fps: FpsStats | null;
  profileApplied: boolean;
  tweaks: string[];
}

export type FpsAccess = 'unavailable' | 'ready' | 'relogon' | 'setup';

// ---- Games ----------------------------------------------------------------------------------

export type Launcher = 'steam' | 'epic' | 'riot' | 'battlenet' | 'ubisoft' | 'ea' | 'other' | 'emulator';

export interface GameInfo {
  id: string;
  name: string;
  launcher: Launcher;
  installDir: string;
  sizeBytes: number | null;
  imageUrl: string | null;
  hasProfile: boolean;
  canLaunch: boolean;
}

export interface ConfigEdit {
  label: string;
  key: string;
  current: string | null;
  recommended: string;
  matches: boolean;
}

export interface GameLatencyHints {
  reflex: boolean;
  antiLag2: boolean;
  capMenu: string | null;
  capFixedValues: boolean;
  capLaunch: string | null;
  capAuto: boolean;
  capCurrent: string | null;
}

export interface MenuSetting {
  label: string;
  value: string;
}

export interface GameOptimization {
  gameId: string;
  profile: string | null;
  readOnly: boolean;
  filesFound: number;
  edits: ConfigEdit[];
  applied: boolean;
  tips: string[];
  launchOptions: string | null;
  exes: string[];
  gpuDedicated: boolean;
  running: boolean;
  latency: GameLatencyHints | null;
  drift: number;
  driftDismissed: boolean;
  menu: MenuSetting[];
}

export interface GameDrift {
  gameId: string;
  game: string;
  labels: string[];
  dismissed: boolean;
}

export interface LatencyContext {
  monitor: string;
  refreshHz: number;
  vrr: 'yes' | 'maybe' | 'unknown';
  /** The native side writes "" for a maker it does not class; "Outro" is read the same way. */
  gpuVendor: 'NVIDIA' | 'AMD' | 'Intel' | 'Outro' | '';
}

// ---- Settings -------------------------------------------------------------------------------

export interface Settings {
  autoBoost: boolean;
  sessionEfficiency: boolean;
  sessionFreeze: boolean;
  freezeList: string[];
  sessionTrim: boolean;
  sessionPower: boolean;
  sessionWifi: boolean;
  startWithWindows: boolean;
  startMinimized: boolean;
  closeToTray: boolean;
}

// ---- Network --------------------------------------------------------------------------------

export interface ConnectionInfo {
  kind: 'wifi' | 'ethernet' | 'other' | 'offline';
  adapter: string;
  linkMbps: number | null;
  gateway: string | null;
  dns: string[];
  dnsAuto: boolean;
  interfaceIndex: number;
}

export interface NetStatus {
  connection: ConnectionInfo;
  deliveryMode: string | null;
  dnsChanged: boolean;
  wifiMatchActive: boolean;
}

export interface PingResult {
  id: string;
  label: string;
  detail: string;
  median: number | null;
  p95: number | null;
  jitter: number | null;
  loss: number;
  samples: number;
}

export interface DnsResult {
  id: string;
  label: string;
  server: string;
  median: number | null;
  failures: number;
}

export type DnsChoice = 'cloudflare' | 'google' | 'quad9';
