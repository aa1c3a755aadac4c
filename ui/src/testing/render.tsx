// The signed-in providers around a component, on a fake native side.
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { FeedbackProvider } from '../providers/FeedbackProvider';
import { MetricsProvider } from '../providers/MetricsProvider';
import { NavProvider } from '../providers/NavProvider';
import { PrefsProvider } from '../providers/PrefsProvider';
import { ScanProvider } from '../providers/ScanProvider';
import { TweaksProvider } from '../providers/TweaksProvider';

export function renderWithProviders(children: ReactNode) {
  return render(
    <PrefsProvider>
      <FeedbackProvider>
        <NavProvider>
          <MetricsProvider>
            <TweaksProvider>
              <ScanProvider>{children}</ScanProvider>
            </TweaksProvider>
          </MetricsProvider>
        </NavProvider>
      </FeedbackProvider>
    </PrefsProvider>,
  );
}

/** The toasts on screen, oldest first, as "kind: message". */
export function toasts(): string[] {
  return [...document.querySelectorAll('.toast')].map(
    (t) => `${t.className.replace(/^toast toast-/, '')}: ${t.querySelector('.toast-message')?.textContent ?? ''}`,
  );
}
