import { createContext, lazy, Suspense, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

export const TOUR_KEY = 'quorvel.tour.v1';

export interface Tour {
  /** Shows the tour again from its first step. */
  restart(): void;
}

const TourOverlay = lazy(() => import('../components/TourOverlay'));

/** A storage that cannot be read counts as a tour already seen: the tour never blocks. */
function tourSeen(): boolean {
  try {
    return window.localStorage.getItem(TOUR_KEY) === '1';
  } catch {
    return true;
  }
}

function markSeen() {
  try {
    window.localStorage.setItem(TOUR_KEY, '1');
  } catch {
    // Shown again next time: nothing worse.
  }
}

const TourContext = createContext<Tour | null>(null);

/** The guided tour: shown once after the first sign-in, and again on request. */
export function TourProvider({ children }: { children: ReactNode }) {
  const [index, setIndex] = useState<number | null>(() => (tourSeen() ? null : 0));
  const finish = useCallback(() => {
    setIndex(null);
    markSeen();
  }, []);
  const value = useMemo<Tour>(() => ({ restart: () => setIndex(0) }), []);
  return (
    <TourContext.Provider value={value}>
      {children}
      {index !== null && (
        <Suspense fallback={null}>
          <TourOverlay index={index} onGo={setIndex} onFinish={finish} />
        </Suspense>
      )}
    </TourContext.Provider>
  );
}

export function useTour(): Tour {
  const value = useContext(TourContext);
  if (!value) throw new Error('useTour fora do TourProvider');
  return value;
}
