// The latency recipe: the few settings that give the least delay between a click and the screen
// for one game on this PC, from the monitor's variable refresh, the GPU's maker and the game's
// latency hints.
import type { GameLatencyHints, LatencyContext } from '../lib/types';
import { effectiveRefreshHz } from './display';

/** The cap that keeps G-Sync/FreeSync engaged: 3 below the monitor's rate, never below 30. */
export function fpsCapFor(hz: number): number {
  return Math.max(30, Math.round(hz) - 3);
}

/** Where NVIDIA Reflex with G-Sync and V-Sync holds the frame rate on a monitor of this rate. */
export function reflexCap(hz: number): number {
  return Math.floor(hz - (hz * hz) / 3600);
}

/**
 * The GPU maker whose control panel the advice may name. The native side writes an empty text
 * for a maker it does not class; "Outro" (its class for any other maker) means the same.
 */
export function knownGpuVendor(vendor: string | null | undefined): 'NVIDIA' | 'AMD' | 'Intel' | null {
  return vendor === 'NVIDIA' || vendor === 'AMD' || vendor === 'Intel' ? vendor : null;
}

export interface RecipeStep {
  title: string;
  text: string;
  /** The program does this step itself when the game's profile is applied. */
  auto: boolean;
  /** Text for the clipboard (a launch option). */
  copy?: string;
}

/** The line under the VRR switch, by what the monitor's own data said. */
export const vrrTexts: Record<LatencyContext['vrr'], string> = {
  yes: 'detectado no seu monitor',
  maybe: 'o monitor parece ter: confirme',
  unknown: 'não deu para confirmar pelo monitor',
};

const REFLEX_TITLE = 'No jogo: NVIDIA Reflex em "Ligado + Boost"';

const step = (title: string, text: string, extra: Partial<RecipeStep> = {}): RecipeStep => ({
  title,
  text,
  auto: false,
  ...extra,
});

function vendorStep(vendor: ReturnType<typeof knownGpuVendor>): RecipeStep {
  if (vendor === 'NVIDIA') {
    return step(
      'No Painel de Controle da NVIDIA',
      'Em "Configurar G-SYNC", ligue o G-SYNC. Em "Gerenciar as configurações 3D", deixe a Sincronização vertical em "Ativado".',
    );
  }
  if (vendor === 'AMD') return step('No AMD Software', 'Em Tela, ligue o AMD FreeSync.');
  return step(
    'No Windows',
    'Em Configurações > Tela > Tela avançada, ligue a taxa de atualização variável (VRR) se aparecer.',
  );
}

function frameRateStep(
  hints: GameLatencyHints,
  vendor: ReturnType<typeof knownGpuVendor>,
  hz: number,
  canWrite: boolean,
): RecipeStep {
  const cap = fpsCapFor(hz);
  if (vendor === 'NVIDIA' && hints.reflex) {
    return step(
      REFLEX_TITLE,
      `Com o G-SYNC e o V-Sync do painel, o Reflex já limita o FPS sozinho em cerca de ${reflexCap(hz)} no seu monitor de ${hz} Hz. Não precisa de outro limite.`,
    );
  }
  if (hints.capAuto && canWrite) {
    return step(
      `Limite de FPS em ${cap}`,
      `3 abaixo dos ${hz} Hz do monitor, para o G-Sync/FreeSync nunca desligar. O Quorvel grava isso no jogo quando você aplica o perfil.`,
      { auto: true },
    );
  }
  if (hints.capMenu != null) {
    return step(
      `No jogo: limite de FPS em ${cap}`,
      hints.capFixedValues
        ? `Fica em ${hints.capMenu}. O menu só tem valores fixos: se nenhum ficar logo abaixo de ${cap}, deixe sem limite no jogo e use o limite do painel da placa de vídeo com ${cap}.`
        : `Fica em ${hints.capMenu}. 3 abaixo dos ${hz} Hz, para o G-Sync/FreeSync nunca desligar.`,
    );
  }
  if (hints.capLaunch != null) {
    // Only the first "{}" is the cap; a template may carry others that belong to the option.
    const option = hints.capLaunch.replace('{}', () => String(cap));
    return step(
      `Opção de inicialização: ${option}`,
      'Este jogo não tem limite de FPS no menu. Cole nas opções de inicialização do launcher (Steam ou EA app).',
      { copy: option },
    );
  }
  if (vendor === 'NVIDIA') {
    return step(
      `Limite de FPS em ${cap}`,
      `Este jogo não tem limite no menu: use o do Painel da NVIDIA (Gerenciar as configurações 3D > Taxa máxima de quadros: ${cap}).`,
    );
  }
  if (vendor === 'AMD') {
    return step(
      `Limite de FPS em ${cap}`,
      `Este jogo não tem limite no menu: use o Radeon Chill do AMD Software com mínimo e máximo em ${cap}.`,
    );
  }
  return step(`Limite de FPS em ${cap}`, `Use o limite de FPS do painel da sua placa de vídeo com ${cap}.`);
}

/**
 * The recipe's steps in order. A context without a usable refresh rate (none, or 0 when no
 * display was found) reasons with 60 Hz.
 */
export function latencyRecipeSteps(
  hints: GameLatencyHints,
  ctx: Pick<LatencyContext, 'refreshHz' | 'gpuVendor'> | null,
  vrr: boolean,
  canWrite: boolean,
): RecipeStep[] {
  const hz = effectiveRefreshHz(ctx?.refreshHz);
  const vendor = knownGpuVendor(ctx?.gpuVendor);
  const steps: RecipeStep[] = [];
  if (vrr) {
    steps.push(vendorStep(vendor));
    steps.push(
      step('No jogo: V-Sync desligado', 'Quem sincroniza é o G-Sync/FreeSync. O V-Sync do jogo só somaria atraso.'),
    );
    steps.push(frameRateStep(hints, vendor, hz, canWrite));
  } else {
    steps.push(
      step(
        'No jogo: V-Sync desligado',
        'É o que dá menos atraso. Sem G-Sync/FreeSync pode aparecer um leve corte horizontal na imagem; para jogos competitivos, compensa.',
      ),
    );
    if (vendor === 'NVIDIA' && hints.reflex) {
      steps.push(step(REFLEX_TITLE, 'Corta o atraso quando a placa de vídeo está no limite (de 10 a 12 ms nos testes).'));
    }
    steps.push(
      step(
        'Limite de FPS (opcional)',
        'Se o FPS oscila muito, limite num valor que o PC sustenta sempre. A Prova Real mostra o seu "1% mais lento": um limite perto dele deixa o jogo mais estável.',
      ),
    );
  }
  if (vendor === 'AMD' && hints.antiLag2) {
    steps.push(
      step(
        'No jogo: AMD Anti-Lag 2 ligado',
        'É a versão dentro do jogo, segura com anti-cheat. Nunca use o antigo Anti-Lag+ do driver (deu banimento no CS2).',
      ),
    );
  }
  return steps;
}
