import { CheckBox } from '../../components';
import type { LegalDocId } from '../../lib/legal/docs';
import { useLegalDoc } from '../../providers/LegalDocProvider';

export function DocLink({ id, children }: { id: LegalDocId; children: string }) {
  const { open } = useLegalDoc();
  return (
    <button type="button" className="link" onClick={() => open(id)}>
      {children}
    </button>
  );
}

/** "Termos de Uso e a Política de Privacidade", each opening its document. */
export function LegalLinks() {
  return (
    <>
      <DocLink id="termos">Termos de Uso</DocLink>
      {' e a '}
      <DocLink id="privacidade">Política de Privacidade</DocLink>
    </>
  );
}

/** The age and agreement checkbox of sign-up and of the terms screen. */
export function AgreementCheck({ checked, onChange }: { checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <CheckBox checked={checked} onChange={onChange} className="agreement">
      Tenho 18 anos ou mais (ou autorização do meu responsável) e aceito os <LegalLinks />.
    </CheckBox>
  );
}
