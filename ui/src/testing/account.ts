// An account service in memory for the interface's tests: one signed-in user by default, every
// call recorded, any operation made to fail with a sentence.
import type { AccountBackend } from '../lib/account/backend';
import { currentTermsVersion } from '../lib/account/config';
import { AccountError } from '../lib/account/errors';
import type { AccountUser } from '../lib/account/user';
import type { ProblemReport } from '../lib/report';

export function accountUser(over: Partial<AccountUser> = {}): AccountUser {
  return {
    id: 'u-1',
    name: 'Ana Souza',
    email: 'ana@example.com',
    createdAt: Date.UTC(2026, 9, 22, 12),
    termsVersion: currentTermsVersion,
    ...over,
  };
}

type Operation = Exclude<keyof AccountBackend, 'mode'>;

export class FakeAccountBackend implements AccountBackend {
  readonly mode = 'cloud' as const;
  readonly calls: { op: Operation; args: unknown[] }[] = [];
  readonly reports: ProblemReport[] = [];
  private readonly failures = new Map<Operation, unknown>();
  private readonly holds = new Map<Operation, Promise<void>>();
  /** Answered by signUp: "confirm" (no session) unless set. */
  signUpSignsIn = false;

  constructor(public user: AccountUser | null = accountUser()) {}

  /** Makes an operation fail: with an AccountError of the text, or with the given value. */
  fail(op: Operation, failure: unknown = 'Algo deu errado.'): this {
    this.failures.set(op, typeof failure === 'string' ? new AccountError(failure) : failure);
    return this;
  }

  succeed(op: Operation): this {
    this.failures.delete(op);
    return this;
  }

  /** Keeps an operation waiting until the returned function is called. */
  hold(op: Operation): () => void {
    let go = () => {};
    this.holds.set(op, new Promise<void>((resolve) => (go = resolve)));
    return () => {
      this.holds.delete(op);
      go();
    };
  }

  ops(): Operation[] {
    return this.calls.map((c) => c.op);
  }

  private async call<T>(op: Operation, args: unknown[], answer: () => T): Promise<T> {
    this.calls.push({ op, args });
    await this.holds.get(op);
    if (this.failures.has(op)) throw this.failures.get(op);
    return answer();
  }

  private signed(): AccountUser {
    this.user ??= accountUser();
    return this.user;
  }

  restore = () => this.call('restore', [], () => this.user);
  reload = () => this.call('reload', [], () => this.user);
  signIn = (email: string, password: string, remember: boolean) =>
    this.call('signIn', [email, password, remember], () => this.signed());
  signUp = (name: string, email: string, password: string) =>
    this.call('signUp', [name, email, password], () => (this.signUpSignsIn ? this.signed() : null));
  confirmEmail = (email: string, code: string) => this.call('confirmEmail', [email, code], () => this.signed());
  resendCode = (email: string) => this.call('resendCode', [email], () => undefined);
  sendPasswordReset = (email: string) => this.call('sendPasswordReset', [email], () => undefined);
  resetPassword = (email: string, code: string, password: string) =>
    this.call('resetPassword', [email, code, password], () => this.signed());
  signOut = () =>
    this.call('signOut', [], () => {
      this.user = null;
    });
  updateName = (name: string) =>
    this.call('updateName', [name], () => {
      this.user = { ...this.signed(), name };
      return this.user;
    });
  changePassword = (current: string, next: string) => this.call('changePassword', [current, next], () => undefined);
  acceptTerms = () =>
    this.call('acceptTerms', [], () => {
      this.user = { ...this.signed(), termsVersion: currentTermsVersion };
      return this.user;
    });
  deleteAccount = (password: string) =>
    this.call('deleteAccount', [password], () => {
      this.user = null;
    });
  sendReport = (report: ProblemReport) =>
    this.call('sendReport', [report], () => {
      this.reports.push(report);
    });
}
