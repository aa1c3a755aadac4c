// The signed-in providers around a component, on a fake native side and the account backend the
// test set (test-setup.ts installs a signed-in fake before each test).
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { AccountProviders, AccountShellProviders } from '../app/accounts';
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
        <AccountProviders>
          <NavProvider>
            <MetricsProvider>
              <TweaksProvider>
                <ScanProvider>
                  <AccountShellProviders>{children}</AccountShellProviders>
                </ScanProvider>
              </TweaksProvider>
            </MetricsProvider>
          </NavProvider>
        </AccountProviders>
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
