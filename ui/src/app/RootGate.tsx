import { MetricsProvider } from '../providers/MetricsProvider';
import { NavProvider } from '../providers/NavProvider';
import { ScanProvider } from '../providers/ScanProvider';
import { TweaksProvider } from '../providers/TweaksProvider';
import { AccountShellProviders, useAccountGate } from './accounts';
import { AppShell } from './AppShell';
import { Splash } from './Splash';

export { Splash };

/**
 * What the window shows. The data providers live only inside the open gate, so nothing native is
 * read before it opens, and closing it (signing out) stops their timers.
 */
export function RootGate() {
  const gate = useAccountGate();
  if (gate.kind === 'restoring') return <Splash />;
  if (gate.kind === 'screen') return <>{gate.screen}</>;
  return (
    <NavProvider>
      <MetricsProvider>
        <TweaksProvider>
          <ScanProvider>
            <AccountShellProviders>
              <AppShell />
            </AccountShellProviders>
          </ScanProvider>
        </TweaksProvider>
      </MetricsProvider>
    </NavProvider>
  );
}
