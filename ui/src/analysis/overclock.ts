// The official ways to overclock or undervolt the main graphics card, by its vendor.
import type { HardwareReport } from '../lib/types';

export interface OverclockGuide {
  title: string;
  badge: string;
  text: string;
  steps: string[];
  note?: string;
}

// The vendors' download pages, written without a scheme as the steps show them.
const NVIDIA_APP_PAGE = 'www.nvidia.com/pt-br/software/nvidia-app/';
const AFTERBURNER_PAGE = 'www.msi.com/Landing/afterburner/graphics-cards';

const nvidiaAuto: OverclockGuide = {
  title: 'Ajuste automático do NVIDIA App',
  badge: 'Oficial · recomendado',
  text: 'A própria NVIDIA testa a sua placa e aplica um overclock estável. É o caminho mais seguro: não mexe no jogo, não tira a garantia e dá para desfazer com um clique. Costuma render de 2% a 5%.',
  steps: [
    `Baixe o NVIDIA App no site da NVIDIA (${NVIDIA_APP_PAGE}), se ainda não tiver.`,
    'Abra o NVIDIA App > Sistema > Desempenho.',
    'Ligue "Ajuste automático". Ele testa a placa por 10 a 20 minutos: deixe o PC parado enquanto isso.',
    'No fim, o ajuste estável já fica ativo (e ele refaz o teste uma vez por mês). Para desfazer, desligue a mesma opção.',
  ],
};

function afterburner(gpuName: string, rtx: boolean): OverclockGuide {
  return {
    title: 'Manual com o MSI Afterburner',
    badge: rtx ? 'Para quem quer ir além' : 'O caminho para a sua placa',
    text: rtx
      ? 'Funciona em qualquer placa NVIDIA, mas exige paciência para testar. Instale sem o RivaTuner, que é o overlay que se injeta nos jogos.'
      : `O ajuste automático do NVIDIA App só funciona nas placas RTX. Na ${gpuName}, o caminho é o MSI Afterburner, com calma e testando. Costuma render de 3% a 8%.`,
    steps: [
      `Baixe só do site da MSI (${AFTERBURNER_PAGE}). Na instalação, desmarque o RivaTuner Statistics Server.`,
      'Coloque o Power Limit no máximo que ele deixar.',
      'Core Clock: +50, clique em aplicar (✓) e jogue 15 minutos. Se ficou estável, suba de 25 em 25 até travar e volte um passo.',
      'Memory Clock: +200 e a mesma lógica (muitas placas aguentam de +500 a +1000).',
      'Salve no perfil 1 e ligue a opção de aplicar o overclock ao iniciar o Windows.',
    ],
    note: 'O Afterburner usa um driver próprio (RTCore64), que o VALORANT já bloqueou em versões antigas. Use sempre a versão mais nova do site da MSI; se algum jogo reclamar, feche o Afterburner e reinicie o PC.',
  };
}

const amd: OverclockGuide = {
  title: 'Ajuste oficial do AMD Software',
  badge: 'Oficial · recomendado',
  text: 'O próprio driver da AMD tem ajustes prontos e testados. Comece pelo undervolt: a placa esquenta menos e mantém o clock alto por mais tempo, o que costuma dar FPS.',
  steps: [
    'Abra o AMD Software: Adrenalin Edition > Desempenho > Ajuste.',
    'Em Controle de ajuste, escolha "Automático" e depois "Undervolt da GPU". Jogue 30 minutos.',
    'Se ficou estável e quiser mais, teste "Overclock da GPU" e depois "Overclock da VRAM" (nas RX 6000 em diante também há as predefinições Silencioso, Equilibrado e Rage).',
    'Se travar, o driver volta sozinho ao padrão. Para desfazer na mão, use "Redefinir" na mesma tela.',
  ],
};

const intel: OverclockGuide = {
  title: 'Ajuste oficial do Intel Graphics Software',
  badge: 'Oficial',
  text: 'As placas Intel Arc de desktop têm ajuste de desempenho no próprio programa da Intel (em testes, +7% numa B580). Ele não volta sozinho ao padrão se travar: anote o que mudou.',
  steps: [
    'Abra o Intel Graphics Software > Desempenho (Performance Tuning).',
    'Aumente o limite de energia e o desempenho da GPU aos poucos, testando 15 minutos a cada mudança.',
    'Para desfazer, use "Restaurar padrões".',
  ],
};

/** The guides for the report's main card: an RTX card gets NVIDIA's own tool first. */
export function overclockGuides(report: HardwareReport): OverclockGuide[] {
  const gpu = report.gpus[0];
  switch (gpu?.vendor) {
    case 'NVIDIA': {
      const rtx = gpu.name.toLowerCase().includes('rtx');
      return rtx ? [nvidiaAuto, afterburner(gpu.name, true)] : [afterburner(gpu.name, false)];
    }
    case 'AMD':
      return [amd];
    case 'Intel':
      return [intel];
    default:
      return [];
  }
}
