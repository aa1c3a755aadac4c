import { createContext, lazy, Suspense, useContext, useMemo, useState, type ReactNode } from 'react';
import type { LegalDocId } from '../lib/legal/docs';

export interface LegalDocs {
  /** Shows one of the two legal documents in a dialog (replacing one already open). */
  open(id: LegalDocId): void;
}

// The documents are long and read rarely: their text comes with the dialog, on first use.
const LegalDocDialog = lazy(() => import('../components/LegalDocDialog'));

const LegalDocContext = createContext<LegalDocs | null>(null);

export function LegalDocProvider({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState<LegalDocId | null>(null);
  const value = useMemo<LegalDocs>(() => ({ open: (id) => setShown(id) }), []);
  return (
    <LegalDocContext.Provider value={value}>
      {children}
      {shown && (
        <Suspense fallback={null}>
          <LegalDocDialog id={shown} onClose={() => setShown(null)} />
        </Suspense>
      )}
    </LegalDocContext.Provider>
  );
}

export function useLegalDoc(): LegalDocs {
  const value = useContext(LegalDocContext);
  if (!value) throw new Error('useLegalDoc fora do LegalDocProvider');
  return value;
}
