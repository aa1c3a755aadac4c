// The two legal documents: which there are, who offers the program, and how their placeholders
// are filled. Their text (texts.ts) is fetched with the reader, the first time one is opened.

export type LegalDocId = 'termos' | 'privacidade';

export const legalDocTitles: Readonly<Record<LegalDocId, string>> = {
  termos: 'Termos de Uso',
  privacidade: 'Política de Privacidade',
};

export interface LegalHolder {
  nome: string;
  documento: string;
  endereco: string;
  email: string;
}

/**
 * Who offers the program, filled into both documents. A deployment puts its own company's
 * details here before it publishes a release.
 */
export const legalHolder: LegalHolder = {
  nome: 'Quorvel Tecnologia Ltda.',
  documento: 'CNPJ 00.000.000/0001-00',
  endereco: 'Rua do Exemplo, 100, sala 1, São Paulo - SP, 01000-000',
  email: 'contato@quorvel.invalid',
};

/**
 * The documents with the holder's details in place. A value that ends in a period ("Ltda.") and
 * closes a sentence keeps a single period.
 */
export function fillLegalPlaceholders(text: string, holder: LegalHolder = legalHolder): string {
  const values: Record<string, string> = {
    NOME: holder.nome,
    DOCUMENTO: holder.documento,
    ENDERECO: holder.endereco,
    EMAIL: holder.email,
  };
  return text.replace(/\{\{(NOME|DOCUMENTO|ENDERECO|EMAIL)\}\}(\.?)/g, (_all, key: string, period: string) => {
    const value = values[key] ?? '';
    return value.endsWith('.') ? value : value + period;
  });
}
