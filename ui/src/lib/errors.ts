// The recent interface errors: kept in memory for the page's life and attached to problem reports.

const MAX_LINES = 40;
const MAX_MESSAGE = 500;

let lines: string[] = [];
let installed = false;

function clock(): string {
  return new Date().toLocaleTimeString('pt-BR', {
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hour12: false,
  });
}

export function logError(message: string) {
  const text = Array.from(String(message)).slice(0, MAX_MESSAGE).join('');
  lines.push(`[${clock()}] ${text}`);
  if (lines.length > MAX_LINES) lines = lines.slice(lines.length - MAX_LINES);
}

export function recentErrors(): string {
  return lines.join('\n');
}

/** Empties the list (tests). */
export function clearRecentErrors() {
  lines = [];
}

function scriptName(filename: string | undefined): string {
  if (!filename) return '?';
  const name = filename.slice(filename.lastIndexOf('/') + 1);
  return name || '?';
}

/** Records uncaught page errors and unhandled promise rejections; shows nothing. */
export function installErrorListeners(target: Window = window) {
  if (installed) return;
  installed = true;
  target.addEventListener('error', (e: ErrorEvent) => {
    logError(`erro: ${e.message} (${scriptName(e.filename)}:${e.lineno})`);
  });
  target.addEventListener('unhandledrejection', (e: PromiseRejectionEvent) => {
    const reason: unknown = e.reason;
    logError(`promessa: ${reason instanceof Error ? reason.message : String(reason)}`);
  });
}
