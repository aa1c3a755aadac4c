// The account service this build talks to and the image CDNs its covers come from, from the
// deployment configuration that the native build reads too (deploy/quorvel.json unless
// QUORVEL_DEPLOY_CONFIG names another), so the page and its content policy always name the same
// services.
export interface AccountService {
  origin: string;
  publicKey: string;
  accountFunction: string;
}

declare const __QUORVEL_ACCOUNT_SERVICE__: AccountService;

export const accountService: AccountService = __QUORVEL_ACCOUNT_SERVICE__;

declare const __QUORVEL_IMAGE_ORIGINS__: readonly string[];

/** The two store image CDNs the content policy lets the page load pictures from. */
export const imageOrigins: readonly string[] = __QUORVEL_IMAGE_ORIGINS__;
