import { MessageSquareWarning } from 'lucide-react';
import { useReport } from '../providers/ReportProvider';

/** The sidebar's entry to the problem report. */
export function ReportButton() {
  const { open } = useReport();
  return (
    <button type="button" className="nav-item" data-tour="report" onClick={() => open()}>
      <MessageSquareWarning size={17} aria-hidden className="nav-icon" />
      <span className="nav-label">Relatar problema</span>
    </button>
  );
}
