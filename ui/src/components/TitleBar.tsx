import { Minus, X } from 'lucide-react';
import type { MouseEvent } from 'react';
import { errorMessage } from '../lib/api';
import { isDesktop } from '../lib/bridge';
import { logError } from '../lib/errors';
import { currentWindow } from '../lib/shell';
import { Logo } from './brand';

// A failed window operation has nothing to show the user: it is only recorded.
const ignore = (e: unknown) => logError(errorMessage(e));

/** The title bar of the frameless main window: wordmark, drag region, minimize and close. */
export function TitleBar() {
  const desktop = isDesktop();

  const drag = (e: MouseEvent<HTMLDivElement>) => {
    // Only the left button on the bar itself moves the window; the buttons keep their clicks.
    if (e.button !== 0 || (e.target as Element).closest('button')) return;
    currentWindow.startDragging().catch(ignore);
  };

  return (
    <div className="titlebar" onMouseDown={desktop ? drag : undefined}>
      <Logo height={18} className="titlebar-logo" />
      <div className="titlebar-fill" />
      {desktop && (
        <div className="titlebar-buttons">
          <button
            type="button"
            className="titlebar-btn"
            aria-label="Minimizar"
            onClick={() => currentWindow.minimize().catch(ignore)}
          >
            <Minus size={16} aria-hidden />
          </button>
          <button
            type="button"
            className="titlebar-btn titlebar-close"
            aria-label="Fechar"
            onClick={() => currentWindow.close().catch(ignore)}
          >
            <X size={16} aria-hidden />
          </button>
        </div>
      )}
    </div>
  );
}
