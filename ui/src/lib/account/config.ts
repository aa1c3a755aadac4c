// The account service this build signs in with, fixed when the interface is built (the
// deployment configuration, read by the native build too), and the terms every user must have
// accepted.
import { accountService } from '../deploy';

export const accountServiceUrl: string = accountService.origin;
/** The service's public client key: public by design, the only key the bundle carries. */
export const accountServiceKey: string = accountService.publicKey;
export const accountActionsFunction: string = accountService.accountFunction;

/** The version of the terms of use and privacy policy in force. */
export const currentTermsVersion = '2026-10-21';
