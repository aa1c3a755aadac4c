// The account service's failures as the sentences the user reads.

export const GENERIC_ACCOUNT_FAILURE = 'Algo deu errado.';
export const NO_CONNECTION = 'Sem conexão com o servidor. Confira sua internet.';
export const SESSION_EXPIRED = 'Sua sessão expirou. Entre de novo.';
export const NOT_CONFIRMED = 'Confirme seu e-mail com o código que enviamos.';
export const INVALID_CODE = 'Código inválido ou vencido. Peça um novo.';
export const WEAK_PASSWORD = 'Senha fraca. Use pelo menos 8 caracteres, misturando letras e números.';

/** Every error code of the service the interface has a sentence for. */
export const accountErrorTexts: Readonly<Record<string, string>> = {
  invalid_credentials: 'E-mail ou senha incorretos.',
  email_not_confirmed: NOT_CONFIRMED,
  user_already_exists: 'Já existe uma conta com este e-mail. Entre com sua senha.',
  email_exists: 'Já existe uma conta com este e-mail. Entre com sua senha.',
  otp_expired: INVALID_CODE,
  weak_password: WEAK_PASSWORD,
  same_password: 'A nova senha precisa ser diferente da atual.',
  over_email_send_rate_limit: 'Muitos e-mails em pouco tempo. Espere um minuto e tente de novo.',
  over_request_rate_limit: 'Muitas tentativas. Espere um pouco e tente de novo.',
  email_address_invalid: 'Este e-mail não é aceito. Confira se digitou certo.',
  signup_disabled: 'Novos cadastros estão pausados no momento.',
  user_not_found: 'Conta não encontrada.',
};

/**
 * Words of a request that never reached the service. WebKit, the desktop shell's web view, says
 * "Load failed" where other engines say "Failed to fetch".
 */
const NETWORK_WORDS = /fetch|network|load failed/i;

interface ServiceError {
  code?: unknown;
  message?: unknown;
}

function fieldText(error: unknown, key: keyof ServiceError): string {
  if (typeof error !== 'object' || error === null) return '';
  const value = (error as ServiceError)[key];
  return typeof value === 'string' ? value : '';
}

export function errorCode(error: unknown): string {
  return fieldText(error, 'code');
}

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  return fieldText(error, 'message');
}

/** A read that may have failed for want of a connection: the words a lost request leaves. */
const OFFLINE_WORDS = /fetch|network|timeout|offline|load failed/i;

/**
 * True for a failed (or empty) read that may be the connection's fault: no code, and a message
 * of the network (a read without any message counts as one).
 */
export function isConnectionFailure(error: unknown): boolean {
  return errorCode(error) === '' && OFFLINE_WORDS.test(errorText(error) || 'fetch');
}

/** A failure of an account operation whose message is the sentence the user reads. */
export class AccountError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'AccountError';
  }
}

/** A failure of the account service turned into an error whose message is the user's sentence. */
export function authErrorMessages(error: unknown): AccountError {
  if (error === null || error === undefined) return new AccountError(GENERIC_ACCOUNT_FAILURE);
  const code = errorCode(error);
  const known = Object.hasOwn(accountErrorTexts, code) ? accountErrorTexts[code] : undefined;
  if (known) return new AccountError(known);
  const message = errorText(error);
  if (NETWORK_WORDS.test(message)) return new AccountError(NO_CONNECTION);
  if (message.includes('only request this after')) {
    return new AccountError('Aguarde alguns segundos antes de pedir outro código.');
  }
  return new AccountError(message || GENERIC_ACCOUNT_FAILURE);
}

/** A sign-in refused because the account's e-mail is not confirmed yet. */
export class EmailNotConfirmedError extends AccountError {
  constructor(readonly email: string) {
    super(NOT_CONFIRMED);
    this.name = 'EmailNotConfirmedError';
  }
}
