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
  { gameId: 'steam:730', game: 'Counter-Strike 2', labels: ['Sombras', 'V-Sync', 'FPS máximo'], dismissed: false },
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
  };
}
