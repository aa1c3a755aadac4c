import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installErrorListeners } from '../lib/errors';
import { applyTheme, readPrefs } from '../lib/prefs';
import { App } from './App';

/** The page's start: theme first (so the first paint has the right colours), then listeners, then the app. */
export function bootstrap(rootElement: HTMLElement | null = document.getElementById('root')) {
  applyTheme(readPrefs());
  installErrorListeners();
  if (!rootElement) throw new Error('root');
  createRoot(rootElement).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
