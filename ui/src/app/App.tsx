import { FeedbackProvider } from '../providers/FeedbackProvider';
import { PrefsProvider } from '../providers/PrefsProvider';
import { AccountProviders } from './accounts';
import { RootGate } from './RootGate';

/**
 * The provider tree, outermost first. Preferences, feedback, updates, the legal documents and the
 * account work before anyone signs in; the gate decides what the window shows.
 */
export function App() {
  return (
    <PrefsProvider>
      <FeedbackProvider>
        <AccountProviders>
          <RootGate />
        </AccountProviders>
      </FeedbackProvider>
    </PrefsProvider>
  );
}
