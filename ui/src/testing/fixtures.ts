// Records as the native side sends them, for the interface's tests.
import type {
  Finding,
  FpsStats,
  GameInfo,
  GameLatencyHints,
  GameOptimization,
  LatencyContext,
  MetricsSample,
  ScanReport,
  SessionSummary,
  Settings,
  SystemInfo,
  TweakStatus,
} from '../lib/types';

export function sample(over: Partial<MetricsSample> = {}): MetricsSample {
  return {
    timestamp: 1_797_522_468_151,
    cpuUsage: 13,
    cpuPerCore: [25, 15, 19, 20],
    cpuMhz: 4148,
    cpuBaseMhz: 3700,
    cpuPerfPct: 112,
    cpuLimitPct: 100,
    cpuTempC: 47.6,
    gpuTempC: 43.7,
    ramUsed: 8 * 1024 ** 3,
    ramTotal: 16 * 1024 ** 3,
    gpuUsage: 8,
    gpuDedicatedUsed: 2 * 1024 ** 3,
    gpuSharedUsed: 176 * 1024 ** 2,
    battery: null,
    ...over,
  };
}

export function systemInfo(over: Partial<SystemInfo> = {}): SystemInfo {
  return {
    osName: 'Windows 11 Pro',
    osVersion: '22631',
    hostName: 'DESKTOP-GAMER',
    cpuName: 'AMD Ryzen 5 5600X 6-Core Processor',
    cpuPhysicalCores: 6,
    cpuLogicalCores: 12,
    ramTotal: 16 * 1024 ** 3,
    gpus: [
      {
        name: 'NVIDIA GeForce RTX 3060',
        vendor: 'NVIDIA',
        dedicatedMemory: 12 * 1024 ** 3,
        sharedMemory: 8 * 1024 ** 3,
        hagsSupported: true,
        hagsEnabled: false,
        outputs: 2,
      },
    ],
    isAdmin: false,
    battery: null,
    uptimeSecs: 796_862,
    ...over,
  };
}

export function finding(id: string, over: Partial<Finding> = {}): Finding {
  return {
    id,
    severity: 'warning',
    category: 'windows',
    title: `Achado ${id}`,
    detail: `Detalhe de ${id}.`,
    impact: null,
    fix: null,
    ...over,
  };
}

export function report(findings: Finding[], over: Partial<ScanReport> = {}): ScanReport {
  return {
    score: 72,
    scannedAt: 1_797_522_000,
    model: 'B550 AORUS ELITE',
    findings,
    displays: [
      {
        device: '\\\\.\\DISPLAY1',
        name: 'LG ULTRAGEAR',
        primary: true,
        width: 2560,
        height: 1440,
        currentHz: 60,
        maxHz: 144,
      },
    ],
    ...over,
  };
}

export function tweak(id: string, over: Partial<TweakStatus> = {}): TweakStatus {
  return {
    id,
    name: `Ajuste ${id}`,
    description: `O que ${id} faz.`,
    category: 'jogos',
    impact: 'medio',
    requiresAdmin: false,
    requiresRestart: false,
    recommended: true,
    applied: false,
    appliedByQuorvel: false,
    available: true,
    note: null,
    ...over,
  };
}

/** A promise with its settle functions, for answers that arrive when the test says. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function fpsStats(over: Partial<FpsStats> = {}): FpsStats {
  return {
    frames: 14_400,
    seconds: 120,
    avgFps: 120,
    low1Fps: 96,
    low01Fps: 70,
    stutters: 4,
    gpuBusy: null,
    cpuBusy: null,
    ...over,
  };
}

/** A finished match; `fps` over: frames follow avgFps × seconds unless given. */
export function summary(
  over: Partial<Omit<SessionSummary, 'fps'>> & { fps?: Partial<FpsStats> | null } = {},
): SessionSummary {
  const { fps, ...rest } = over;
  let stats: FpsStats | null = null;
  if (fps !== null) {
    const base = fpsStats(fps ?? {});
    stats = fps?.frames === undefined ? { ...base, frames: Math.round(base.avgFps * base.seconds) } : base;
  }
  return {
    game: 'Counter-Strike 2',
    startedAt: 1_797_500_000,
    durationSecs: 1_800,
    frozenApps: 0,
    avgCpu: 41,
    peakRam: 62,
    avgGpu: 80,
    gpuBusyShare: null,
    fps: stats,
    profileApplied: false,
    tweaks: [],
    ...rest,
  };
}

export function game(over: Partial<GameInfo> = {}): GameInfo {
  return {
    id: 'steam:730',
    name: 'Counter-Strike 2',
    launcher: 'steam',
    installDir: 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\Counter-Strike Global Offensive',
    sizeBytes: 36 * 1024 ** 3,
    imageUrl: null,
    hasProfile: true,
    canLaunch: true,
    ...over,
  };
}

export function latencyHints(over: Partial<GameLatencyHints> = {}): GameLatencyHints {
  return {
    reflex: false,
    antiLag2: false,
    capMenu: null,
    capFixedValues: false,
    capLaunch: null,
    capAuto: false,
    capCurrent: null,
    ...over,
  };
}

export function latencyContext(over: Partial<LatencyContext> = {}): LatencyContext {
  return { monitor: 'LG ULTRAGEAR 27GL850', refreshHz: 144, vrr: 'yes', gpuVendor: 'NVIDIA', ...over };
}

export function optimization(over: Partial<GameOptimization> = {}): GameOptimization {
  return {
    gameId: 'steam:730',
    profile: 'cs2',
    readOnly: false,
    filesFound: 1,
    edits: [
      { label: 'Qualidade das sombras', key: 'setting.videocfg_shadow_quality', current: '2', recommended: '0', matches: false },
      { label: 'Sincronização vertical', key: 'setting.mat_vsync', current: '1', recommended: '0', matches: false },
      { label: 'NVIDIA Reflex / AMD Anti-Lag', key: 'setting.r_low_latency', current: '1', recommended: '1', matches: true },
    ],
    applied: false,
    tips: [],
    launchOptions: null,
    exes: ['C:\\Program Files (x86)\\Steam\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe'],
    gpuDedicated: false,
    running: false,
    latency: null,
    drift: 0,
    driftDismissed: false,
    menu: [],
    ...over,
  };
}

export function settings(over: Partial<Settings> = {}): Settings {
  return {
    autoBoost: true,
    sessionEfficiency: true,
    sessionFreeze: false,
    freezeList: [],
    sessionTrim: false,
    sessionPower: false,
    sessionWifi: false,
    startWithWindows: false,
    startMinimized: false,
    closeToTray: true,
    ...over,
  };
}
