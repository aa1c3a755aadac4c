// What is worth changing in this PC's firmware set-up, read from its hardware report, with the
// menu paths of the four board makers whose set-up screens we know.
import type { HardwareReport } from '../lib/types';

export interface BiosGuide {
  name: string;
  enter: string;
  advanced: string;
  /** The key that searches the set-up's options, where there is one. */
  search: string | null;
  /** The key that loads the defaults. */
  defaults: string;
  save: string;
  xmpIntel: string[];
  xmpAmd: string[];
  rebar: string[];
  csm: string | null;
  secureBoot: string[];
  tpmIntel: string;
  tpmAmd: string;
  /** "{co}" stands for the Curve Optimizer value. */
  pbo: string[];
  update: string[];
}

const asus: BiosGuide = {
  name: 'ASUS',
  enter: 'Ligue o PC apertando várias vezes a tecla Delete (Del). Em alguns modelos é F2.',
  advanced: 'Aperte F7 para sair do modo EZ e ir para o Advanced Mode.',
  search: 'F9',
  defaults: 'F5',
  save: 'Aperte F10 e confirme (Save & Exit).',
  xmpIntel: [
    'Na tela inicial (EZ Mode), em "X.M.P.", escolha "XMP I".',
    'Ou no Advanced Mode: Ai Tweaker (Extreme Tweaker nas ROG) > Ai Overclock Tuner > XMP I.',
  ],
  xmpAmd: [
    'Na tela inicial (EZ Mode), escolha o perfil 1 da memória ("EXPO I" nas placas AM5 ou "D.O.C.P." nas AM4).',
    'Ou no Advanced Mode: Ai Tweaker > Ai Overclock Tuner > EXPO I (AM5) ou D.O.C.P. (AM4).',
  ],
  rebar: [
    'O jeito mais fácil: clique no botão "ReSize BAR" na barra de cima (ele já desliga o CSM).',
    'Ou: Advanced > PCI Subsystem Settings > Above 4G Decoding: Enabled e Re-Size BAR Support: Auto. Nas placas Z890/B860 só existe o Re-Size BAR Support.',
  ],
  csm: 'Boot > CSM (Compatibility Support Module) > Launch CSM: Disabled.',
  secureBoot: [
    'Boot > Secure Boot > OS Type: Windows UEFI Mode.',
    'Se estiver em modo Custom: Key Management > Install Default Secure Boot keys.',
  ],
  tpmIntel: 'Advanced > PCH-FW Configuration > PTT: Enable (ou TPM Device Selection: Firmware TPM).',
  tpmAmd: 'Advanced > AMD fTPM configuration > TPM Device Selection: Firmware TPM.',
  pbo: [
    'Atalho seguro: Ai Tweaker > Precision Boost Overdrive: Enhancement > Level 1 (limita a 90 °C).',
    'Para o Curve Optimizer: Advanced > AMD Overclocking > Precision Boost Overdrive > Curve Optimizer > All Cores > Negative > {co}.',
  ],
  update: [
    'Baixe a BIOS do seu modelo no site da ASUS (página de suporte do modelo > BIOS) e extraia num pen drive.',
    'Na BIOS: Tool > ASUS EZ Flash 3 Utility > escolha o arquivo do pen drive.',
  ],
};

const msi: BiosGuide = {
  name: 'MSI',
  enter: 'Ligue o PC apertando várias vezes a tecla Delete (Del).',
  advanced: 'Aperte F7 para ir para o Advanced Mode.',
  search: 'Ctrl+F',
  defaults: 'F6',
  save: 'Aperte F10 e confirme.',
  xmpIntel: [
    'Na tela inicial, clique no botão "XMP" e escolha o perfil 1.',
    'Ou no Advanced Mode: OC > Extreme Memory Profile (XMP): Profile 1.',
  ],
  xmpAmd: [
    'Na tela inicial, clique no botão "A-XMP" ou "EXPO" e escolha o perfil 1.',
    'Ou no Advanced Mode: OC > A-XMP / EXPO: Profile 1.',
  ],
  rebar: [
    'Settings > Advanced > PCIe/PCI Sub-system Settings > Above 4G memory/Crypto Currency mining: Enabled.',
    'Na mesma tela: Re-Size BAR Support: Enabled.',
  ],
  csm: 'Settings > Advanced > Windows OS Configuration > BIOS CSM/UEFI Mode: UEFI.',
  secureBoot: ['Settings > Security > Secure Boot > Secure Boot: Enabled.', 'Secure Boot Mode: Standard.'],
  tpmIntel:
    'Settings > Security > Trusted Computing > Security Device Support: Enable e TPM Device Selection: PTT (fTPM 2.0).',
  tpmAmd: 'Settings > Security > Trusted Computing > Security Device Support: Enable e AMD fTPM switch: AMD CPU fTPM.',
  pbo: [
    'OC > Advanced CPU Configuration > AMD Overclocking > Precision Boost Overdrive: Advanced.',
    'Curve Optimizer > All Cores > Negative > {co}.',
  ],
  update: [
    'Baixe a BIOS do seu modelo no site da MSI (página do modelo > Suporte > BIOS) e extraia num pen drive (FAT32, até 32 GB).',
    'Na BIOS: M-Flash > escolha o arquivo do pen drive.',
  ],
};

/** MSI's set-up of the newest chipsets moved several menus. */
const msiNewChipset: BiosGuide = {
  ...msi,
  xmpIntel: [
    'Na tela inicial, clique no botão "XMP" e escolha o perfil 1.',
    'Ou no Advanced Mode: Overclocking > Extreme Memory Profile (XMP): Profile 1.',
  ],
  xmpAmd: [
    'Na tela inicial, clique no botão "EXPO" e escolha o perfil 1.',
    'Ou no Advanced Mode: Overclocking > A-XMP / EXPO: Profile 1.',
  ],
  rebar: ['Advanced > PCIe Sub-system Settings > Re-Size BAR Support: Enabled.'],
  csm: null,
  secureBoot: ['Security > Secure Boot > Secure Boot: Enabled.', 'Se pedir, use "Restore Factory Keys".'],
  tpmIntel: 'Security > Trusted Computing > Security Device Support: Enable (PTT).',
  tpmAmd: 'Security > Trusted Computing > Security Device Support: Enable (AMD fTPM).',
  pbo: [
    'Overclocking > Advanced CPU Configuration > AMD Overclocking > Precision Boost Overdrive: Advanced.',
    'Curve Optimizer > All Cores > Negative > {co}.',
  ],
};

const gigabyte: BiosGuide = {
  name: 'Gigabyte',
  enter: 'Ligue o PC apertando várias vezes a tecla Delete (Del).',
  advanced: 'Aperte F2 para trocar do Easy Mode para o Advanced Mode.',
  search: null,
  defaults: 'F7',
  save: 'Aperte F10 e confirme.',
  xmpIntel: [
    'Na tela inicial (Easy Mode), ligue "X.M.P." e escolha "Profile1".',
    'Ou no Advanced Mode: Tweaker > Extreme Memory Profile (X.M.P.): Profile1.',
  ],
  xmpAmd: [
    'Na tela inicial (Easy Mode), ligue o perfil da memória ("XMP/EXPO Profile" nas AM5).',
    'Ou no Advanced Mode: Tweaker > XMP/EXPO Profile (AM5) ou Extreme Memory Profile (X.M.P.) (AM4): Profile1.',
  ],
  rebar: [
    'Settings > IO Ports > Above 4G Decoding: Enabled (nas placas Intel 800 se chama "Above 4G MMIO BIOS assignment").',
    'Na mesma tela: Re-Size BAR Support: Auto (ou Enabled).',
  ],
  csm: 'Boot > CSM Support: Disabled.',
  secureBoot: [
    'Boot > Secure Boot > Secure Boot: Enabled (só aparece com o CSM desligado).',
    'Se pedir, use "Restore Factory Keys".',
  ],
  tpmIntel: 'Settings > Miscellaneous > Intel Platform Trust Technology (PTT): Enabled.',
  tpmAmd: 'Settings > Miscellaneous > AMD CPU fTPM: Enabled (nas AM5 800: Trusted Platform Module > Enable ASP fTPM).',
  pbo: [
    'Atalho: Tweaker > PBO Enhancement.',
    'Para o Curve Optimizer: Tweaker > Advanced CPU Settings > Precision Boost Overdrive > Curve Optimizer > All Cores > Negative > {co}.',
  ],
  update: [
    'Baixe a BIOS do seu modelo no site da Gigabyte (página do modelo > Suporte > BIOS; confira a revisão da placa, ex.: rev 1.0) e extraia num pen drive.',
    'Na BIOS: aperte F8 (Q-Flash) e escolha o arquivo do pen drive. Evite atualizar pelo Windows.',
  ],
};

const asrock: BiosGuide = {
  name: 'ASRock',
  enter: 'Ligue o PC apertando várias vezes F2 ou Delete (Del).',
  advanced: 'Aperte F6 para trocar entre o Easy Mode e o Advanced Mode.',
  search: null,
  defaults: 'F9',
  save: 'Aperte F10 e confirme.',
  xmpIntel: ['OC Tweaker > DRAM Configuration > Load XMP Setting: XMP Profile 1.'],
  xmpAmd: [
    'AM5: OC Tweaker > DRAM Profile Configuration > DRAM Profile Setting: EXPO Profile 1.',
    'AM4: OC Tweaker > Load XMP Setting: XMP Profile 1.',
  ],
  rebar: [
    'AMD: Advanced > PCI Configuration > Above 4G Decoding: Enabled e Re-Size BAR Support: Enabled.',
    'Intel: Advanced > Chipset Configuration > Above 4G Decoding: Enabled e C.A.M. (Clever Access Memory): Enabled.',
  ],
  csm: 'Boot > CSM > CSM: Disabled. Aperte F10 e volte à BIOS antes de ligar o Secure Boot.',
  secureBoot: [
    'Security > Secure Boot > Secure Boot Mode: Custom.',
    'Install default Secure Boot keys.',
    'Secure Boot: Enabled.',
  ],
  tpmIntel: 'Security > Intel(R) Platform Trust Technology: Enabled.',
  tpmAmd: 'Advanced > CPU Configuration > AMD fTPM switch: AMD CPU fTPM.',
  pbo: [
    'Atalho: OC Tweaker > Performance Preset (escolha o mais leve, com PBO).',
    'Ou: Advanced > AMD Overclocking > Precision Boost Overdrive: Advanced > Curve Optimizer > All Cores > Negative > {co}.',
  ],
  update: [
    'Baixe a BIOS do seu modelo no site da ASRock (página do modelo > BIOS) e coloque num pen drive.',
    'Na BIOS: Tool > Instant Flash > escolha o arquivo do pen drive.',
  ],
};

export const biosGuides: Readonly<Record<'asus' | 'msi' | 'gigabyte' | 'asrock', BiosGuide>> = {
  asus,
  msi,
  gigabyte,
  asrock,
};

const MSI_NEW_CHIPSETS = ['X870', 'B850', 'B840', 'Z890', 'B860', 'H810'];

/** The set-up guide of the board's maker; none for makers whose set-up we do not know. */
export function pickBiosGuide(boardBrand: string, chipset: string | null): BiosGuide | null {
  if (boardBrand === 'msi' && chipset !== null && MSI_NEW_CHIPSETS.some((c) => chipset.startsWith(c))) {
    return msiNewChipset;
  }
  switch (boardBrand) {
    case 'asus':
    case 'msi':
    case 'gigabyte':
    case 'asrock':
      return biosGuides[boardBrand];
    default:
      return null;
  }
}

export type BiosStatus = 'ok' | 'bad' | 'warn' | 'info' | 'na';
export type BiosIcon = 'memory-stick' | 'monitor-cog' | 'processor-chip' | 'refresh-cw' | 'key-round';

export interface BiosCheck {
  id: 'channel' | 'xmp' | 'rebar' | 'pbo' | 'cpu_oc' | 'update' | 'secure';
  icon: BiosIcon;
  title: string;
  status: BiosStatus;
  text: string;
  gain?: string;
  steps?: string[];
  /** The steps are the board maker's own menu paths. */
  brandSteps?: boolean;
}

export interface StatusChip {
  text: string;
  /** The badge's colour; null is the neutral one. */
  tone: 'green' | 'red' | 'amber' | 'accent' | null;
}

/** The badge of each status. */
export const statusChips: Readonly<Record<BiosStatus, StatusChip>> = {
  ok: { text: 'Tudo certo', tone: 'green' },
  bad: { text: 'Vale mudar', tone: 'red' },
  warn: { text: 'Atenção', tone: 'amber' },
  info: { text: 'Conferir', tone: 'accent' },
  na: { text: 'Não disponível', tone: null },
};

/** "Intel(R) Core(TM) i5-12400F CPU @ 2.50GHz" reads "Intel Core i5-12400F". */
export function shortCpuName(cpu: string): string {
  const at = cpu.indexOf('@');
  const head = at >= 0 ? cpu.slice(0, at) : cpu;
  return head.replaceAll('(R)', '').replaceAll('(TM)', '').replaceAll('CPU', '').trim();
}

const BITLOCKER =
  'Se o Windows usa BitLocker, anote antes a chave de recuperação (conta Microsoft > Dispositivos > Chaves de recuperação).';

const XMP_FIRST_BOOT =
  'Na primeira vez que ligar, o PC pode ficar alguns minutos com a tela preta testando a memória. É normal: espere.';

function channelCheck(r: HardwareReport, sizes: string): BiosCheck | null {
  switch (r.ramChannel) {
    case 'single': {
      const one = r.sticks.length <= 1;
      return {
        id: 'channel',
        icon: 'memory-stick',
        title: 'Memória em dual channel',
        status: 'bad',
        text: one
          ? `Só 1 pente (${sizes}): a memória trabalha pela metade da velocidade. Um segundo pente igual resolve.`
          : 'Os pentes estão no mesmo canal: só metade do caminho da memória está sendo usado.',
        gain: 'Em média 12% mais FPS (até 33% em alguns jogos)',
        steps: one
          ? [
              'Compre um pente igual ao seu (mesmo tamanho e velocidade).',
              'Coloque os dois no 2º e no 4º encaixe contando a partir do processador (A2 e B2 no manual).',
            ]
          : [
              'Desligue o PC e tire da tomada.',
              'Coloque os pentes no 2º e no 4º encaixe contando a partir do processador (A2 e B2 no manual).',
            ],
      };
    }
    case 'mixed':
      return {
        id: 'channel',
        icon: 'memory-stick',
        title: 'Pentes de tamanhos diferentes',
        status: 'warn',
        text: `Você tem ${sizes}. Assim, só uma parte da memória trabalha em dual channel; o resto fica pela metade da velocidade. Funciona, mas não é o ideal.`,
        gain: 'Até 10% mais FPS com 2 pentes iguais',
        steps: [
          'Para o máximo, use 2 pentes iguais (ex.: 2 × 8 GB ou 2 × 16 GB), no 2º e no 4º encaixe (A2 e B2).',
        ],
      };
    case 'dual':
      return {
        id: 'channel',
        icon: 'memory-stick',
        title: 'Memória em dual channel',
        status: 'ok',
        text: `${sizes}, trabalhando em conjunto.`,
      };
    default:
      return null;
  }
}

/** The checks that apply to this PC, in their fixed order. */
export function biosChecks(r: HardwareReport, guide: BiosGuide | null): BiosCheck[] {
  const amd = r.cpuVendor === 'amd';
  const sizes = r.sticks.map((s) => `${s.sizeGb} GB`).join(' + ');
  const wrap = (steps: string[]) => (guide ? [guide.enter, guide.advanced, ...steps, guide.save] : steps);
  const brandSteps = guide !== null;
  const co = (r.cpuGen ?? 0) >= 9 ? '15' : '10';
  const legacy = r.firmware.toLowerCase() === 'legacy';
  const checks: (BiosCheck | null)[] = [];

  checks.push(channelCheck(r, sizes));

  // Memory profile.
  const running = Math.min(...r.sticks.map((s) => s.runningMhz).filter((v) => v > 0), Infinity);
  const rated = Math.max(...r.sticks.map((s) => s.ratedMhz).filter((v) => v > 0), -Infinity);
  const runningText = Number.isFinite(running) ? String(running) : '0';
  const ratedText = Number.isFinite(rated) ? String(rated) : '0';
  const xmpGain =
    amd && r.cpu.toUpperCase().includes('X3D')
      ? 'Cerca de 1% nos Ryzen X3D'
      : '+5% a 15% de FPS (até 13% nos Ryzen 7000/9000)';
  const xmpSteps = [
    ...(guide ? (amd ? guide.xmpAmd : guide.xmpIntel) : ['Na BIOS, procure "XMP", "EXPO" ou "D.O.C.P." e escolha o perfil 1.']),
    XMP_FIRST_BOOT,
  ];
  switch (r.xmp) {
    case 'off':
      checks.push({
        id: 'xmp',
        icon: 'memory-stick',
        title: 'XMP/EXPO desligado',
        status: 'bad',
        text: `A memória está a ${runningText} MHz, mas foi feita para ${ratedText} MHz.`,
        gain: xmpGain,
        steps: wrap(xmpSteps),
        brandSteps,
      });
      break;
    case 'locked':
      checks.push({
        id: 'xmp',
        icon: 'memory-stick',
        title: 'XMP/EXPO',
        status: 'na',
        text: r.xmpLockedReason ?? 'A placa-mãe não libera a memória acima do padrão.',
      });
      break;
    case 'check':
      checks.push({
        id: 'xmp',
        icon: 'memory-stick',
        title: 'XMP/EXPO',
        status: 'info',
        text: `A memória está a ${runningText} MHz, o padrão. Se o seu pente for vendido como mais rápido (ex.: DDR4 3200 ou DDR5 6000), ative o XMP/EXPO.`,
        gain: xmpGain,
        steps: wrap(xmpSteps),
        brandSteps,
      });
      break;
    case 'on':
      checks.push({
        id: 'xmp',
        icon: 'memory-stick',
        title: 'XMP/EXPO ligado',
        status: 'ok',
        text: `Memória na velocidade dela: ${runningText} MHz.`,
      });
      break;
    default:
      break;
  }

  // Resizable BAR, only with a graphics card to speak of.
  const gpu = r.gpus[0];
  if (gpu) {
    const name = gpu.name;
    switch (r.rebar) {
      case 'off': {
        const steps = guide
          ? wrap([...guide.rebar, ...(guide.csm ? [guide.csm] : [])])
          : wrap(['Ative "Above 4G Decoding" e "Re-Size BAR Support".', 'Desligue o CSM.']);
        checks.push({
          id: 'rebar',
          icon: 'monitor-cog',
          title: 'Resizable BAR desligado',
          status: gpu.vendor === 'NVIDIA' ? 'info' : 'bad',
          text: legacy
            ? `O Windows está no modo antigo (BIOS legado), que não deixa a ${name} usar o Resizable BAR. Para ligar é preciso converter o disco para GPT (ferramenta MBR2GPT do Windows) e desligar o CSM: faça backup antes ou peça ajuda a um técnico.`
            : `Ele deixa o processador enxergar toda a memória da ${name} de uma vez.`,
          gain:
            gpu.vendor === 'Intel'
              ? '24% a 40% de FPS (Intel Arc)'
              : gpu.vendor === 'AMD'
                ? '3% a 5% em média, até 17%'
                : 'Cerca de 1% (NVIDIA usa só em alguns jogos)',
          ...(legacy ? {} : { steps, brandSteps }),
        });
        break;
      }
      case 'on':
        checks.push({
          id: 'rebar',
          icon: 'monitor-cog',
          title: 'Resizable BAR ligado',
          status: 'ok',
          text: `A ${name} enxerga toda a memória de vídeo de uma vez.`,
        });
        break;
      case 'unsupported':
        checks.push({
          id: 'rebar',
          icon: 'monitor-cog',
          title: 'Resizable BAR',
          status: 'na',
          text: `A ${name} não tem esse recurso (só as RTX 30 em diante, RX 6000 em diante e Intel Arc).`,
        });
        break;
      default:
        break;
    }
  }

  // The processor.
  if (amd) {
    const pboGain = '+2% a 5%, mais nos 1% mais lentos';
    if (r.chipset?.startsWith('A')) {
      checks.push({
        id: 'pbo',
        icon: 'processor-chip',
        title: 'PBO + Curve Optimizer (Ryzen)',
        status: 'na',
        text: `Placas ${r.chipset} não costumam ter essa opção.`,
        gain: pboGain,
      });
    } else {
      checks.push({
        id: 'pbo',
        icon: 'processor-chip',
        title: 'PBO + Curve Optimizer (Ryzen)',
        status: 'info',
        text: 'O Ryzen passa a manter o turbo mais alto por mais tempo, gastando a mesma energia. É seguro e dá para desfazer. Não dá para ler pelo Windows se já está ligado: confira na BIOS.',
        gain: pboGain,
        steps: wrap([
          ...(guide
            ? guide.pbo.map((s) => s.replace('{co}', co))
            : [`Procure "Precision Boost Overdrive" e "Curve Optimizer" (All Cores, Negative, ${co}).`]),
          'Teste jogando 30 minutos. Se der tela azul, reiniciar sozinho ou travar, diminua o Curve Optimizer de 5 em 5 (ou desligue).',
          'Atenção: a AMD considera o PBO fora da garantia do processador.',
        ]),
        brandSteps,
      });
    }
  } else if (r.cpuUnlocked && (r.cpuGen === 13 || r.cpuGen === 14)) {
    checks.push({
      id: 'cpu_oc',
      icon: 'processor-chip',
      title: 'Processador Intel 13ª/14ª geração',
      status: 'warn',
      text: 'Mantenha o perfil "Intel Default Settings" e a BIOS atualizada (correção 0x12B). Esses processadores tiveram problemas de estabilidade com limites de energia muito altos. Overclock não vale o risco neles.',
    });
  } else if (r.cpuUnlocked) {
    checks.push({
      id: 'cpu_oc',
      icon: 'processor-chip',
      title: 'Overclock do processador',
      status: 'info',
      text: 'Seu processador aceita overclock, mas em jogos o ganho costuma ser pequeno (0% a 5%) e ele esquenta muito. Só vale para quem já tem experiência e um bom cooler.',
    });
  } else {
    checks.push({
      id: 'cpu_oc',
      icon: 'processor-chip',
      title: 'Overclock do processador',
      status: 'na',
      text: `O ${shortCpuName(r.cpu)} é travado (sem K no nome) e não aceita overclock. Isso é normal: o ganho está na memória e na placa de vídeo.`,
    });
  }

  // A BIOS update: when it is old, or at once on the boards where old versions harm the processor.
  const age = r.biosAgeYears ?? 0;
  const urgent = r.boardBrand === 'asrock' && amd && (r.cpuGen ?? 0) >= 9;
  if (age >= 3 || urgent) {
    checks.push({
      id: 'update',
      icon: 'refresh-cw',
      title: urgent ? 'Atualize a BIOS antes de tudo' : `BIOS de ${r.biosDate.slice(0, 4)} (${Math.floor(age)} anos)`,
      status: urgent ? 'bad' : 'info',
      text: urgent
        ? 'Placas ASRock com Ryzen 9000 tiveram casos de processador queimando com versões antigas da BIOS. A ASRock corrigiu nas versões novas: atualize antes de mexer em qualquer outra coisa.'
        : 'Versões novas trazem correções de estabilidade, compatibilidade com memórias e, às vezes, desempenho. Atualize só pelo site oficial e nunca desligue o PC no meio.',
      steps: guide
        ? [
            ...guide.update,
            'Ligue o PC numa tomada segura (de preferência com nobreak) e não desligue até terminar.',
            `Depois de atualizar, aperte ${guide.defaults} para carregar o padrão e ative de novo o XMP, o TPM e o Resizable BAR (a atualização volta tudo ao padrão).`,
            BITLOCKER,
          ]
        : [
            'Atualize pelo app do fabricante (Lenovo Vantage, Dell SupportAssist, HP Support Assistant) ou pelo site oficial.',
            BITLOCKER,
          ],
      brandSteps,
    });
  }

  // Secure Boot and TPM: no frames to gain, but the big competitive games refuse to start without.
  if (r.secureBoot === 'on') {
    checks.push({
      id: 'secure',
      icon: 'key-round',
      title: 'Secure Boot e TPM',
      status: 'ok',
      text: 'Secure Boot ligado. VALORANT, League of Legends, Call of Duty, Battlefield 6 e FACEIT exigem: está tudo certo.',
    });
  } else if (legacy) {
    checks.push({
      id: 'secure',
      icon: 'key-round',
      title: 'Secure Boot e TPM',
      status: 'warn',
      text: 'O Windows está no modo antigo (BIOS legado), sem Secure Boot. Não muda o FPS, mas VALORANT, LoL, Call of Duty, Battlefield 6 e FACEIT exigem. Corrigir exige converter o disco para GPT: faça backup ou peça ajuda a um técnico.',
    });
  } else {
    const csm = guide ? (guide.csm ? [guide.csm] : []) : ['Desligue o CSM.'];
    checks.push({
      id: 'secure',
      icon: 'key-round',
      title: 'Secure Boot e TPM',
      status: 'info',
      text: 'Secure Boot desligado. Não muda o FPS, mas VALORANT, LoL, Call of Duty, Battlefield 6 e FACEIT exigem para abrir.',
      steps: wrap([
        ...csm,
        ...(guide ? guide.secureBoot : ['Ligue o "Secure Boot".']),
        guide ? (amd ? guide.tpmAmd : guide.tpmIntel) : 'Ligue o TPM (fTPM na AMD, PTT na Intel).',
        BITLOCKER,
      ]),
      brandSteps,
    });
  }

  return checks.filter((c): c is BiosCheck => c !== null);
}

/** The guide's way into the set-up, without its opening words and final full stop. */
export function enterKeys(guide: BiosGuide): string {
  return guide.enter.replace(/^Ligue o PC apertando várias vezes /, '').slice(0, -1);
}

/** "2022-08-15" reads "15/08/2022". */
export function biosDateText(date: string): string {
  return date.split('-').reverse().join('/');
}
