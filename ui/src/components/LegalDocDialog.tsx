import { fillLegalPlaceholders, legalDocTitles, type LegalDocId } from '../lib/legal/docs';
import { legalTexts } from '../lib/legal/texts';
import { Button } from './controls';
import { MarkdownView } from './MarkdownView';
import { Modal } from './Modal';

/** One legal document in a wide dialog, its text selectable. */
export default function LegalDocDialog({ id, onClose }: { id: LegalDocId; onClose: () => void }) {
  return (
    <Modal onClose={onClose} className="legal" label={legalDocTitles[id]}>
      <div className="legal-doc">
        <MarkdownView source={fillLegalPlaceholders(legalTexts[id])} />
      </div>
      <div className="modal-actions">
        <Button variant="primary" onClick={onClose}>
          Fechar
        </Button>
      </div>
    </Modal>
  );
}
