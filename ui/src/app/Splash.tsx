import { AppIcon, TitleBar } from '../components';

/** The app icon alone while the account session is being restored. */
export function Splash() {
  return (
    <div className="frame">
      <TitleBar />
      <div className="splash">
        <AppIcon size={56} />
      </div>
    </div>
  );
}
