import { createContext, lazy, Suspense, useContext, useMemo, useState, type ReactNode } from 'react';
import type { ReportCategory } from '../lib/report';

export interface Reports {
  /** Opens the problem report with a category chosen ("bug" when none); one form at a time. */
  open(category?: ReportCategory): void;
}

const ReportModal = lazy(() => import('../components/ReportModal'));

const ReportContext = createContext<Reports | null>(null);

export function ReportProvider({ children }: { children: ReactNode }) {
  const [initial, setInitial] = useState<ReportCategory | null>(null);
  const value = useMemo<Reports>(() => ({ open: (category) => setInitial((open) => open ?? category ?? 'bug') }), []);
  return (
    <ReportContext.Provider value={value}>
      {children}
      {initial && (
        <Suspense fallback={null}>
          <ReportModal initial={initial} onClose={() => setInitial(null)} />
        </Suspense>
      )}
    </ReportContext.Provider>
  );
}

export function useReport(): Reports {
  const value = useContext(ReportContext);
  if (!value) throw new Error('useReport fora do ReportProvider');
  return value;
}
