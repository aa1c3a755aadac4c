import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { assumePainted } from './lib/firstPaint';
import { resetWindowVisibility } from './lib/visibility';

// jsdom draws no frames: native calls that wait for the first paint go at once.
assumePainted();

// Every component test renders under StrictMode: effects run, clean up and run again, as they do
// in the page during development, which is where listener and timer races show.
configure({ reactStrictMode: true });

afterEach(() => {
  if (typeof document === 'undefined') return;
  cleanup();
  resetWindowVisibility();
  window.history.replaceState(null, '', '/');
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('data-motion');
  document.documentElement.style.colorScheme = '';
});
