import type { Page } from 'playwright-core';

export declare const TERMS_VERSION: string;

export interface OfflineUser {
  id: string;
  name: string;
  email: string;
  createdAt: number;
  termsVersion: string | null;
}

export declare const offlineUser: OfflineUser;
export declare function signedInStorage(user?: OfflineUser, now?: number): Record<string, string>;
export declare function openSignedIn(page: Page, options?: { user?: OfflineUser; deployFile?: string }): Promise<void>;
