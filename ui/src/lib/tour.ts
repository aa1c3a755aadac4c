// The guided tour: its nine steps through the sidebar, and where its card stands beside the
// element a step points at.
import type { PageId } from './nav';

export interface TourStep {
  /** The data-tour value of the element the step points at. */
  target: string | null;
  /** The page shown during the step. */
  page: PageId | null;
  title: string;
  text: string;
}

export const tourSteps: readonly TourStep[] = [
  {
    target: null,
    page: null,
    title: 'Bem-vindo ao Quorvel',
    text: 'Em menos de um minuto, a gente mostra onde fica cada coisa. Tudo o que o Quorvel muda pode ser desfeito depois.',
  },
  {
    target: 'dashboard',
    page: 'dashboard',
    title: 'Início',
    text: 'O resumo do seu PC agora: processador, memória, temperatura e os problemas mais importantes que encontramos.',
  },
  {
    target: 'diagnostics',
    page: 'diagnostics',
    title: 'Diagnóstico',
    text: 'Escaneia o PC e mostra o que está atrapalhando seus jogos, do mais grave ao mais leve, com a explicação de cada um.',
  },
  {
    target: 'tweaks',
    page: 'tweaks',
    title: 'Otimizações',
    text: 'Ajustes do Windows que comprovadamente ajudam nos jogos. O Quorvel guarda o valor original de cada um, para você desfazer quando quiser.',
  },
  {
    target: 'games',
    page: 'games',
    title: 'Jogos',
    text: 'Seus jogos instalados. Abra um para otimizar as configurações dele e ver a Prova Real: o FPS medido antes e depois. Aqui também fica a Sessão de Jogo, que libera o PC sozinha quando um jogo abre.',
  },
  {
    target: 'processes',
    page: 'processes',
    title: 'Processos, Inicialização e Limpeza',
    text: 'Veja o que está pesando agora, tire programas que abrem com o Windows e limpe arquivos temporários. Jogos e anti-cheats nunca aparecem aqui, por segurança.',
  },
  {
    target: 'ping',
    page: 'ping',
    title: 'Ping Boost',
    text: 'Mede ping, oscilação e perda de pacotes até os servidores dos jogos e ajusta a sua conexão no Windows.',
  },
  {
    target: 'report',
    page: null,
    title: 'Relatar problema',
    text: 'Algo deu errado ou tem uma ideia? Conte para a gente por aqui. A gente lê tudo.',
  },
  {
    target: 'settings',
    page: 'settings',
    title: 'Configurações',
    text: 'Tema, atualizações, este tutorial e o botão para desfazer tudo o que o Quorvel mudou. Pronto, é só começar!',
  },
];

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const TOUR_CARD_WIDTH = 340;
export const TOUR_CENTERED_WIDTH = 400;

/** The highlighted area: the element's rectangle grown by 4 px on every side. */
export function highlightRect(r: Rect): Rect {
  return { left: r.left - 4, top: r.top - 4, width: r.width + 8, height: r.height + 8 };
}

/**
 * The card's place beside a highlighted rectangle: 18 px to its right, its top 90 px above the
 * rectangle's middle, kept between 52 px from the window's top and 230 px above its bottom.
 */
export function cardPlace(r: Rect, windowHeight: number): { left: number; top: number } {
  const wanted = r.top + r.height / 2 - 90;
  return { left: r.left + r.width + 18, top: Math.max(52, Math.min(wanted, windowHeight - 230)) };
}
