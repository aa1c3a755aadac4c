// The account service this build talks to, from the deployment configuration that the native
// build reads too (deploy/quorvel.json unless QUORVEL_DEPLOY_CONFIG names another), so the page
// and its content policy always name the same service.
export interface AccountService {
  origin: string;
  publicKey: string;
  accountFunction: string;
}

declare const __QUORVEL_ACCOUNT_SERVICE__: AccountService;

export const accountService: AccountService = __QUORVEL_ACCOUNT_SERVICE__;
