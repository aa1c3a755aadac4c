import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';
import { setAccountBackend } from './lib/account/backend';
import { assumePainted } from './lib/firstPaint';
import { resetWindowVisibility } from './lib/visibility';
import { TOUR_KEY } from './providers/TourProvider';
import { FakeAccountBackend } from './testing/account';

// jsdom draws no frames: native calls that wait for the first paint go at once.
assumePainted();

// Every component test renders under StrictMode: effects run, clean up and run again, as they do
// in the page during development, which is where listener and timer races show.
configure({ reactStrictMode: true });

// A busy machine (the whole test run at once) can take more than a second to fetch a page's
// script the first time it opens: the waits allow for it, and still fail when nothing comes.
configure({ asyncUtilTimeout: 5000 });

// jsdom has no canvas; it would complain on every drawing the sign-in screen asks for.
if (typeof HTMLCanvasElement !== 'undefined') HTMLCanvasElement.prototype.getContext = () => null;

// The app opens signed in, with the current terms accepted and the tour seen: what a test of the
// shell or a page expects. Tests of the account screens, the terms and the tour set their own.
beforeEach(() => {
  if (typeof document === 'undefined') return;
  setAccountBackend(new FakeAccountBackend());
  localStorage.setItem(TOUR_KEY, '1');
});

afterEach(() => {
  if (typeof document === 'undefined') return;
  cleanup();
  resetWindowVisibility();
  window.history.replaceState(null, '', '/');
  localStorage.clear();
  sessionStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('data-motion');
  document.documentElement.style.colorScheme = '';
});
