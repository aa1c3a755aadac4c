// Shell operations outside the named commands: the current window, the updater's check and the
// process restart.
import { bridge } from './bridge';
import type { UpdateCheck } from './bridge';

export const currentWindow = {
  minimize: () => bridge().window('minimize'),
  /** A close request: the native side hides to the tray or exits, as the user's settings say. */
  close: () => bridge().window('close'),
  startDragging: () => bridge().window('startDragging'),
};

export function checkForUpdate(timeoutMs: number): Promise<UpdateCheck | null> {
  return bridge().checkForUpdate(timeoutMs);
}

export function restartApp(): Promise<unknown> {
  return bridge().app('restart');
}
