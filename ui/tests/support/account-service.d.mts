export declare const accountServiceProgram: string | undefined;

export interface OutboxMail {
  sent_at: string;
  to: string;
  kind: 'signup' | 'recovery';
  subject: string;
  code: string;
  expires_at: string;
  text: string;
}

export interface AccountService {
  origin: string;
  publicKey: string;
  dataDir: string;
  deployFile: string;
  log: string[];
  mails(to?: string): Promise<OutboxMail[]>;
  lastCode(to: string, kind?: 'signup' | 'recovery'): Promise<string>;
  stop(): Promise<void>;
}

export declare function startAccountService(options?: { args?: string[]; dataDir?: string }): Promise<AccountService>;
