import { AppIcon } from '../components/brand';
import { TitleBar } from '../components/TitleBar';
import { FeedbackProvider } from '../providers/FeedbackProvider';
import { PrefsProvider } from '../providers/PrefsProvider';

/**
 * The provider tree, outermost first. Preferences and feedback work before anyone signs in; the
 * update, legal-document and account providers and the sign-in gate go inside them.
 */
export function App() {
  return (
    <PrefsProvider>
      <FeedbackProvider>
        <Frame />
      </FeedbackProvider>
    </PrefsProvider>
  );
}

/** What the window shows until the sign-in gate takes its place: the title bar and the icon. */
function Frame() {
  return (
    <div className="frame">
      <TitleBar />
      <div className="splash">
        <AppIcon size={56} />
      </div>
    </div>
  );
}
