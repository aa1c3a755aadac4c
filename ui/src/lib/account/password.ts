// The account service's rule for a new password. A password reset checks it before the e-mailed
// code is sent: the service verifies the code first and refuses the password only after, so a
// refused password would use the code up.

/** Characters (code points, as the service counts them) a password needs at least. */
export const MIN_PASSWORD_LENGTH = 8;

/**
 * True when the service takes the password: 8 characters or more, with an ASCII letter and an
 * ASCII digit ("ç" is no letter of the rule). The local account service holds the same rule:
 * tests/fixtures/account/password-rule.json is the table both sides are tested with.
 */
export function meetsPasswordRule(password: string): boolean {
  return [...password].length >= MIN_PASSWORD_LENGTH && /[A-Za-z]/.test(password) && /[0-9]/.test(password);
}
