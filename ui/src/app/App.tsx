import { FeedbackProvider } from '../providers/FeedbackProvider';
import { PrefsProvider } from '../providers/PrefsProvider';
import { RootGate } from './RootGate';

/**
 * The provider tree, outermost first. Preferences and feedback work before anyone signs in; the
 * update, legal-document and account providers go between them and the gate.
 */
export function App() {
  return (
    <PrefsProvider>
      <FeedbackProvider>
        <RootGate />
      </FeedbackProvider>
    </PrefsProvider>
  );
}
