// Problem reports: what goes with one (a summary of the PC, the recent errors and the crash log,
// with the user's folder name masked) and the lengths the service keeps.
import { formatBytes } from './format';
import type { SystemInfo } from './types';

export type ReportCategory = 'bug' | 'jogo' | 'sugestao' | 'outro';

export const reportCategories: readonly { id: ReportCategory; text: string; hint: string }[] = [
  { id: 'bug', text: 'Erro no app', hint: 'O que você estava fazendo e o que aconteceu? Apareceu alguma mensagem?' },
  { id: 'jogo', text: 'Jogo', hint: 'Qual jogo? O que não funcionou (otimização, Prova Real, Sessão de Jogo)?' },
  { id: 'sugestao', text: 'Sugestão', hint: 'O que faria o Quorvel ser mais útil para você?' },
  { id: 'outro', text: 'Outro', hint: 'Conte para a gente.' },
];

/** The summary of the PC sent with a report; "?" for what the interface does not know yet. */
export interface ReportSystemInfo {
  windows: string;
  processador: string;
  nucleos: string;
  memoria: string;
  placas_de_video: string[];
  notebook: boolean | null;
  tela_do_app: string;
  resolucao: string;
}

/** The row a report becomes in the service's `problem_reports` table. */
export interface ProblemReport {
  category: ReportCategory;
  message: string;
  app_version: string;
  system: ReportSystemInfo | null;
  logs: string | null;
}

export const REPORT_MESSAGE_MAX = 4000;
export const REPORT_VERSION_MAX = 40;
export const REPORT_LOGS_MAX = 20_000;
/** The shortest message (trimmed) a report may carry. */
export const REPORT_MESSAGE_MIN = 5;

// Counted in characters (code points), as the service counts them, never halving one.
const chars = (text: string) => Array.from(text);
const firstChars = (text: string, n: number) => {
  const all = chars(text);
  return all.length <= n ? text : all.slice(0, n).join('');
};
const lastChars = (text: string, n: number) => {
  const all = chars(text);
  return all.length <= n ? text : all.slice(all.length - n).join('');
};

export function charCount(text: string): number {
  return chars(text).length;
}

/** The report as the service keeps it: the message's start, the version's start, the logs' end. */
export function cutReport(report: ProblemReport): ProblemReport {
  return {
    category: report.category,
    message: firstChars(report.message, REPORT_MESSAGE_MAX),
    app_version: firstChars(report.app_version, REPORT_VERSION_MAX),
    system: report.system,
    logs: report.logs === null ? null : lastChars(report.logs, REPORT_LOGS_MAX),
  };
}

const USER_FOLDER = /([a-z]:[\\/]+users[\\/]+)[^\\/\s"']+/gi;

/** Replaces the user-name folder of every "X:\Users\<name>" path by "<usuario>". */
export function maskUserPaths(text: string): string {
  return text.replace(USER_FOLDER, '$1<usuario>');
}

export function reportSystemInfo(
  info: SystemInfo | null,
  page: string,
  screen: { width: number; height: number; pixelRatio: number },
): ReportSystemInfo {
  return {
    windows: info ? `${info.osName} ${info.osVersion}`.trim() || '?' : '?',
    processador: info?.cpuName || '?',
    nucleos: info ? `${info.cpuPhysicalCores ?? '?'}/${info.cpuLogicalCores}` : '?',
    memoria: info ? formatBytes(info.ramTotal, 0) : '?',
    placas_de_video: info ? info.gpus.map((g) => `${g.name} (${formatBytes(g.dedicatedMemory, 0)})`) : [],
    notebook: info ? info.battery !== null : null,
    tela_do_app: page,
    resolucao: `${screen.width}x${screen.height} @${screen.pixelRatio}x`,
  };
}

/** The recent interface errors and the crash log, masked; null when there is neither. */
export function reportLogs(recentErrors: string, crashLog: string): string | null {
  const parts: string[] = [];
  if (recentErrors) parts.push(`Erros recentes:\n${recentErrors}`);
  if (crashLog) parts.push(`Quedas do app:\n${crashLog}`);
  return parts.length > 0 ? maskUserPaths(parts.join('\n\n')) : null;
}
