// Native answers of a believable gaming PC for browser tests against the test server: what the
// dashboard and the shell read when they start. Each call to the metrics moves the figures a little.
const GiB = 1024 ** 3;

export const systemInfo = {
  osName: 'Windows 11 Pro',
  osVersion: '22631',
  hostName: 'DESKTOP-GAMER',
  cpuName: 'AMD Ryzen 5 5600X 6-Core Processor',
  cpuPhysicalCores: 6,
  cpuLogicalCores: 12,
  ramTotal: 16 * GiB,
  gpus: [
    {
      name: 'NVIDIA GeForce RTX 3060',
      vendor: 'NVIDIA',
      dedicatedMemory: 12 * GiB,
      sharedMemory: 8 * GiB,
      hagsSupported: true,
      hagsEnabled: false,
      outputs: 2,
    },
  ],
  isAdmin: false,
  battery: null,
  uptimeSecs: 796862,
};

export function metricsSample(n) {
  const wave = (base, span, phase) => base + span * Math.sin(n / 3 + phase);
  return {
    timestamp: 1797522468151 + n * 2000,
    cpuUsage: wave(24, 12, 0),
    cpuPerCore: [30, 20, 18, 25, 12, 16, 15, 6, 4, 6, 11, 10],
    cpuMhz: 4148,
    cpuBaseMhz: 3700,
    cpuPerfPct: 112,
    cpuLimitPct: 100,
    cpuTempC: wave(56, 6, 1),
    gpuTempC: wave(47, 3, 2),
    ramUsed: wave(10.2, 0.4, 3) * GiB,
    ramTotal: 16 * GiB,
    gpuUsage: wave(18, 10, 4),
    gpuDedicatedUsed: 2.1 * GiB,
    gpuSharedUsed: 0.2 * GiB,
    battery: null,
  };
}

const tweak = (id, name, category, impact, over = {}) => ({
  id,
  name,
  description: `${name}: descrição do ajuste.`,
  category,
  impact,
  requiresAdmin: false,
  requiresRestart: false,
  recommended: true,
  applied: false,
  appliedByQuorvel: false,
  available: true,
  note: null,
  ...over,
});

export const tweaks = [
  tweak('game_mode', 'Modo de Jogo', 'jogos', 'medio'),
  tweak('hags', 'Agendamento de GPU por hardware', 'graficos', 'medio', { requiresRestart: true }),
  tweak('mouse_accel', 'Aceleração do mouse', 'entrada', 'baixo', { recommended: false }),
  tweak('power_plan', 'Plano de alto desempenho', 'energia', 'alto', { applied: true }),
];

export const scanReport = {
  score: 64,
  scannedAt: 1797522000,
  model: 'B550 AORUS ELITE',
  findings: [
    {
      id: 'display_hz',
      severity: 'critical',
      category: 'display',
      title: 'Monitor de 144 Hz rodando a 60 Hz',
      detail: 'O LG ULTRAGEAR aceita 144 Hz, mas o Windows está usando 60 Hz.',
      impact: '+140% de quadros na tela',
      fix: { kind: 'refresh', target: '\\\\.\\DISPLAY1', label: 'Usar 144 Hz' },
    },
    {
      id: 'game_mode',
      severity: 'warning',
      category: 'windows',
      title: 'Modo de Jogo desligado',
      detail: 'O Windows não dá prioridade ao jogo.',
      impact: null,
      fix: { kind: 'tweak', target: 'game_mode', label: 'Ativar' },
    },
    {
      id: 'timer',
      severity: 'warning',
      category: 'windows',
      title: 'Temporizador do sistema fora do ideal',
      detail: 'Uma configuração antiga deixa o relógio do sistema mais lento para jogos.',
      impact: 'Menos engasgos',
      fix: { kind: 'admin', target: 'timer', label: 'Corrigir' },
    },
    {
      id: 'startup',
      severity: 'warning',
      category: 'health',
      title: '14 programas abrem com o Windows',
      detail: 'Eles disputam processador e memória com o jogo.',
      impact: null,
      fix: { kind: 'page', target: 'startup', label: 'Ver inicialização' },
    },
    {
      id: 'ram',
      severity: 'good',
      category: 'hardware',
      title: 'Memória em dois canais',
      detail: 'Os dois pentes trabalham juntos.',
      impact: null,
      fix: null,
    },
  ],
  displays: [
    { device: '\\\\.\\DISPLAY1', name: 'LG ULTRAGEAR', primary: true, width: 2560, height: 1440, currentHz: 60, maxHz: 144 },
  ],
};

export const drifts = [
  { gameId: 'steam:1172470', game: 'Apex Legends', labels: ['Sombras do sol', 'Sombras dinâmicas'], dismissed: false },
];

// ---- Games: part of the default PC's library, and a view of each kind of game panel ----------

const steamCover = (appId) => `https://covers-1.quorvel.invalid/steam/apps/${appId}/header.jpg`;
const gameInfo = (id, name, launcher, sizeBytes, imageUrl, hasProfile, canLaunch, installDir) => ({
  id, name, launcher, installDir, sizeBytes, imageUrl, hasProfile, canLaunch,
});

export const games = [
  gameInfo('steam:1172470', 'Apex Legends', 'steam', 75161927680, steamCover(1172470), true, true, 'D:\\SteamLibrary\\steamapps\\common\\Apex Legends'),
  gameInfo('steam:730', 'Counter-Strike 2', 'steam', 36848521938, steamCover(730), true, true, 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\Counter-Strike Global Offensive'),
  gameInfo('steam:570', 'Dota 2', 'steam', 42123987424, steamCover(570), true, true, 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\dota 2 beta'),
  gameInfo('epic:Fortnite', 'Fortnite', 'epic', 104526118912, null, true, true, 'C:\\Program Files\\Epic Games\\Fortnite'),
  gameInfo('quorvel:valorant', 'VALORANT', 'riot', null, null, true, false, 'C:\\Riot Games\\VALORANT\\live'),
  gameInfo('quorvel:freefire_bs', 'Free Fire (BlueStacks)', 'emulator', null, null, true, false, 'C:\\Program Files\\BlueStacks_nxt\\'),
  gameInfo('steam:367520', 'Hollow Knight', 'steam', 9126805504, steamCover(367520), false, true, 'D:\\SteamLibrary\\steamapps\\common\\Hollow Knight'),
  gameInfo('steam:587620', 'Ōkami HD', 'steam', 9663676416, steamCover(587620), false, true, 'D:\\SteamLibrary\\steamapps\\common\\Okami'),
];

const edit = (label, key, current, recommended) => ({ label, key, current, recommended, matches: current === recommended });
const hints = (over = {}) => ({
  reflex: false, antiLag2: false, capMenu: null, capFixedValues: false, capLaunch: null, capAuto: false, capCurrent: null, ...over,
});
const view = (gameId, over = {}) => ({
  gameId, profile: null, readOnly: false, filesFound: 0, edits: [], applied: false, tips: [], launchOptions: null, exes: [],
  gpuDedicated: false, running: false, latency: null, drift: 0, driftDismissed: false, menu: [], ...over,
});

/** One panel of each kind: to apply (with the FPS cap), drifted, running, read-only, without a profile. */
export const optimizations = {
  'steam:730': view('steam:730', {
    profile: 'cs2', filesFound: 1,
    edits: [
      edit('Qualidade das sombras', 'setting.videocfg_shadow_quality', '2', '0'),
      edit('Oclusão de ambiente', 'setting.videocfg_ao_detail', '2', '0'),
      edit('Anti-aliasing (MSAA)', 'setting.msaa_samples', '4', '0'),
      edit('FSR (deixa a imagem borrada)', 'setting.videocfg_fsr_detail', '0', '0'),
      edit('NVIDIA Reflex / AMD Anti-Lag', 'setting.r_low_latency', '1', '1'),
      edit('Sincronização vertical', 'setting.mat_vsync', '1', '0'),
    ],
    tips: [
      'Deixe o "Boost de contraste do jogador" ligado: ajuda a enxergar inimigos e quase não custa FPS.',
      'Com G-Sync/FreeSync, limite o FPS no menu um pouco abaixo da taxa do monitor (ex.: 141 em 144 Hz) para a imagem ficar mais estável.',
    ],
    exes: ['C:\\Program Files (x86)\\Steam\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe'],
    latency: hints({ reflex: true, antiLag2: true, capMenu: 'Vídeo > Avançado > FPS máximo no jogo' }),
  }),
  'steam:1172470': view('steam:1172470', {
    profile: 'apex', filesFound: 1, applied: true, drift: 2,
    edits: [
      edit('Sombras do sol', 'setting.csm_enabled', '1', '0'),
      edit('Sombras dinâmicas', 'setting.shadow_enable', '1', '0'),
      edit('Qualidade das texturas', 'setting.stream_memory', '0', '0'),
    ],
    launchOptions: '+fps_max 0 -dev',
    exes: ['D:\\SteamLibrary\\steamapps\\common\\Apex Legends\\r5apex.exe'],
    latency: hints({ reflex: true, capAuto: true, capCurrent: '0', capLaunch: '+fps_max {}' }),
  }),
  'steam:570': view('steam:570', {
    profile: 'dota2', filesFound: 1, applied: true, running: true,
    edits: [edit('Sombras', 'setting.shadow_quality', '0', '0'), edit('Efeitos', 'setting.effects', '1', '1')],
    exes: ['C:\\Program Files (x86)\\Steam\\steamapps\\common\\dota 2 beta\\game\\bin\\win64\\dota2.exe'],
    gpuDedicated: true,
    latency: hints({ reflex: true, capMenu: 'Opções > Vídeo > Limite de FPS' }),
  }),
  'quorvel:valorant': view('quorvel:valorant', {
    profile: 'valorant', readOnly: true, filesFound: 1,
    edits: [edit('Sombras', 'ShadowQuality', '2', '0'), edit('Anti-aliasing', 'AntiAliasing', '2', '0')],
    menu: [
      { label: 'Modo de exibição', value: 'Tela cheia' },
      { label: 'NVIDIA Reflex', value: 'Ligado + Boost' },
    ],
    latency: hints({ reflex: true, capMenu: 'Vídeo > Geral > Limitar FPS sempre', capFixedValues: false }),
  }),
};

export const latencyContext = { monitor: 'LG ULTRAGEAR 27GL850', refreshHz: 144, vrr: 'yes', gpuVendor: 'NVIDIA' };

export const gameSettings = {
  autoBoost: true, sessionEfficiency: true, sessionFreeze: true,
  freezeList: ['OneDrive.exe', 'Dropbox.exe', 'ms-teams.exe'],
  sessionTrim: true, sessionPower: false, sessionWifi: true,
  startWithWindows: false, startMinimized: true, closeToTray: true,
};

const fps = (avgFps, low1Fps, over = {}) => ({
  frames: Math.round(avgFps * 1200), seconds: 1200, avgFps, low1Fps, low01Fps: low1Fps * 0.7, stutters: 9,
  gpuBusy: 0.93, cpuBusy: 0.61, ...over,
});
const match = (game, startedAt, avgFps, low1Fps, over = {}) => ({
  game, startedAt, durationSecs: 1260, frozenApps: 2, avgCpu: 38.2, peakRam: 61.4, avgGpu: 96.1, gpuBusyShare: 0.88,
  fps: fps(avgFps, low1Fps), profileApplied: false, tweaks: [], ...over,
});

/** Measured matches, newest first: Counter-Strike 2 got faster after its profile. */
export const sessions = [
  match('Counter-Strike 2', 1797520000, 231.4, 162.8, { profileApplied: true }),
  match('Counter-Strike 2', 1797430000, 228.9, 158.1, { profileApplied: true }),
  match('Dota 2', 1797350000, 143.1, 131.0, { avgGpu: 61.2, gpuBusyShare: 0.2, fps: fps(143.1, 131.0, { gpuBusy: 0.62, cpuBusy: 0.44 }) }),
  match('Counter-Strike 2', 1797260000, 201.7, 131.5),
  match('Counter-Strike 2', 1797170000, 204.3, 133.9),
  match('Apex Legends', 1797080000, 118.4, 86.2, { fps: null, avgGpu: null, gpuBusyShare: null }),
];

export const freezeCandidates = [
  { name: 'chrome.exe', memory: 1369986571, running: true },
  { name: 'Spotify.exe', memory: 344978763, running: true },
  { name: 'ms-teams.exe', memory: 135706547, running: true },
  { name: 'OneDrive.exe', memory: 119617899, running: true },
  { name: 'Dropbox.exe', memory: 0, running: false },
];

/** The commands, for startBridgeServer({ commands }). */
export function pcCommands() {
  let n = 0;
  return {
    get_system_info: () => systemInfo,
    get_metrics: () => metricsSample(n++),
    list_tweaks: () => tweaks,
    get_scan: () => scanReport,
    list_game_drift: () => drifts,
    list_games: () => games,
    get_settings: () => gameSettings,
    get_session: () => null,
    list_sessions: () => sessions,
    list_freeze_candidates: () => freezeCandidates,
    get_fps_access: () => 'ready',
    get_latency_context: () => latencyContext,
    get_game_optimization: ({ id }) => optimizations[id] ?? view(id),
  };
}
