// The gate and the account screens on an account service in memory: what the window shows while
// the session is restored, the five sign-in modes, the terms screen and the legal documents.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setAccountBackend } from '../lib/account/backend';
import { EmailNotConfirmedError } from '../lib/account/errors';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import { accountUser, FakeAccountBackend } from '../testing/account';
import { sample, systemInfo } from '../testing/fixtures';
import { toasts } from '../testing/render';
import { codeDigits, loginCheck, type LoginMode } from './account/LoginScreen';
import { App } from './App';

let fake: FakeCarrier;
let account: FakeAccountBackend;

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => sample())
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => null)
    .handle('list_game_drift', () => [])
    .handle('open_external', () => {
      throw 'Endereço não permitido.';
    });
  account = new FakeAccountBackend(null);
  setAccountBackend(account);
});
afterEach(() => {
  vi.useRealTimers();
});

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => {});
};

/** Renders the app and waits for the screen the account state leads to (fetched on demand). */
async function boot() {
  render(<App />);
  await shown();
}

async function shown() {
  await waitFor(() => expect(document.querySelector('.login-card, .terms-card, .sidebar')).not.toBeNull());
  await settle();
}

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;
const field = (placeholder: string) => screen.getByPlaceholderText(placeholder);
const type = (placeholder: string, text: string) => fireEvent.change(field(placeholder), { target: { value: text } });
const press = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));
const card = () => document.querySelector('.login-card') as HTMLElement;
const errorLine = () => document.querySelector('.login-error')?.textContent ?? null;
const shell = () => screen.queryByRole('navigation', { name: 'Páginas' });

describe('the gate', () => {
  test('the splash while the session is restored, then the sign-in screen when nobody is signed in', async () => {
    const go = account.hold('restore');
    render(<App />);
    await settle();
    expect(document.querySelector('.splash')).not.toBeNull();
    expect(fake.invocations()).toEqual([]);
    go();
    await shown();
    expect(heading()).toBe('Bem-vindo de volta');
    expect(shell()).toBeNull();
    expect(fake.invocations()).toEqual([]);
  });

  test('a restore that fails counts as nobody signed in', async () => {
    account.fail('restore', 'Sem conexão com o servidor. Confira sua internet.');
    await boot();
    expect(heading()).toBe('Bem-vindo de volta');
  });

  test.each([
    ['never accepted any version', null, 'Antes de continuar', /^Publicamos os Termos de Uso e a Política de Privacidade do Quorvel\./],
    [
      'accepted an older version',
      '2025-01-01',
      'Atualizamos os Termos',
      /^Os Termos de Uso ou a Política de Privacidade mudaram\. Leia e aceite para continuar usando o Quorvel\.$/,
    ],
  ])('a user who %s sees the terms screen; accepting enters the shell', async (_case, termsVersion, title, text) => {
    account.user = accountUser({ termsVersion });
    await boot();
    expect(heading()).toBe(title);
    expect(document.querySelector('.terms-card .login-lead')?.textContent).toMatch(text);
    expect(shell()).toBeNull();
    const accept = screen.getByRole('button', { name: 'Aceitar e continuar' });
    expect(accept).toBeDisabled();
    fireEvent.click(screen.getByRole('checkbox', { name: /^Tenho 18 anos ou mais/ }));
    expect(accept).toBeEnabled();
    fireEvent.click(accept);
    await settle();
    expect(account.ops()).toContain('acceptTerms');
    expect(shell()).not.toBeNull();
  });

  test('a failed acceptance is an error toast and the button comes back', async () => {
    account.user = accountUser({ termsVersion: '2025-01-01' });
    account.fail('acceptTerms', 'Sem conexão com o servidor. Confira sua internet.');
    await boot();
    fireEvent.click(screen.getByRole('checkbox'));
    press('Aceitar e continuar');
    await settle();
    expect(toasts()).toEqual(['error: Sem conexão com o servidor. Confira sua internet.']);
    expect(screen.getByRole('button', { name: 'Aceitar e continuar' })).toBeEnabled();
  });

  test('"Sair da conta" on the terms screen signs out', async () => {
    account.user = accountUser({ termsVersion: null });
    await boot();
    press('Sair da conta');
    await settle();
    expect(heading()).toBe('Bem-vindo de volta');
  });

  test('signed in with the current terms: the shell, and the data providers start', async () => {
    account.user = accountUser();
    await boot();
    expect(shell()).not.toBeNull();
    expect(fake.invocations().map((i) => i.cmd)).toContain('get_system_info');
  });
});

describe('the sign-in checks', () => {
  const fields = { name: 'Ana', email: 'ana@example.com', password: 'senha1234', code: '123456', agreed: true };
  test.each<[LoginMode, Partial<typeof fields>, string | null]>([
    ['signin', {}, null],
    ['signin', { email: 'ana@example' }, 'Digite um e-mail válido.'],
    ['signin', { password: '' }, 'Digite sua senha.'],
    ['signup', {}, null],
    ['signup', { name: ' A ' }, 'Digite seu nome.'],
    ['signup', { email: 'ana example.com' }, 'Digite um e-mail válido.'],
    ['signup', { password: '1234567' }, 'A senha precisa ter pelo menos 8 caracteres.'],
    ['signup', { agreed: false }, 'Para criar a conta, marque que leu e aceita os Termos e a Política de Privacidade.'],
    ['confirm', { code: '12345' }, 'Digite o código que chegou no seu e-mail.'],
    ['confirm', {}, null],
    ['forgot', { email: '' }, 'Digite o e-mail da sua conta.'],
    ['reset', { code: '' }, 'Digite o código que chegou no seu e-mail.'],
    ['reset', { password: 'curta' }, 'A nova senha precisa ter pelo menos 8 caracteres.'],
    ['reset', {}, null],
  ])('%s with %j', (mode, over, problem) => {
    expect(loginCheck(mode, { ...fields, ...over })).toBe(problem);
  });

  test.each([
    ['12a-34 56', '123456'],
    ['código: 987 654 321 012 345', '9876543210'],
    ['abc', ''],
  ])('the code field keeps the digits of %j', (typed, kept) => {
    expect(codeDigits(typed)).toBe(kept);
  });
});

describe('the sign-in screen', () => {
  beforeEach(async () => {
    await boot();
  });

  test('a check that fails shows its sentence, shakes the card and sends nothing', async () => {
    press('Entrar');
    expect(errorLine()).toBe('Digite um e-mail válido.');
    expect(card().className).toMatch(/shake-a/);
    type('E-mail', 'ana@example.com');
    press('Entrar');
    expect(errorLine()).toBe('Digite sua senha.');
    expect(card().className).toMatch(/shake-b/);
    expect(account.calls).toHaveLength(1);
  });

  test('signing in with the trimmed e-mail and the "remember" choice enters the shell', async () => {
    type('E-mail', '  ana@example.com ');
    type('Senha', 'senha1234');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Lembrar de mim' }));
    press('Entrar');
    await settle();
    expect(account.calls.at(-1)).toEqual({ op: 'signIn', args: ['ana@example.com', 'senha1234', false] });
    expect(shell()).not.toBeNull();
  });

  test('a refusal is shown in the card', async () => {
    account.fail('signIn', 'E-mail ou senha incorretos.');
    type('E-mail', 'ana@example.com');
    type('Senha', 'errada');
    press('Entrar');
    await settle();
    expect(errorLine()).toBe('E-mail ou senha incorretos.');
    expect(shell()).toBeNull();
  });

  test('an unconfirmed account: a new code, the confirm mode with its wait, and the info toast', async () => {
    account.fail('signIn', new EmailNotConfirmedError('ana@example.com'));
    type('E-mail', 'ana@example.com');
    type('Senha', 'senha1234');
    press('Entrar');
    await settle();
    expect(heading()).toBe('Confirme seu e-mail');
    expect(account.calls.at(-1)).toEqual({ op: 'resendCode', args: ['ana@example.com'] });
    expect(toasts()).toEqual(['info: Sua conta ainda não foi confirmada. Enviamos um código novo.']);
    expect(screen.getByRole('button', { name: 'Reenviar código em 60s' })).toBeDisabled();
    expect(errorLine()).toBeNull();
    expect(document.querySelector('.login-lead')?.textContent).toBe(
      'Enviamos um e-mail para ana@example.com (confira também o spam). Se ele tiver um código, digite abaixo. Se tiver um link, clique nele e depois em “Já confirmei”.',
    );

    // The password typed is still there: "Já confirmei pelo link" signs in with it, remembered.
    account.succeed('signIn');
    press('Já confirmei pelo link');
    await settle();
    expect(account.calls.at(-1)).toEqual({ op: 'signIn', args: ['ana@example.com', 'senha1234', true] });
    expect(shell()).not.toBeNull();
  });

  test('sign-up: the confirm mode, a code of digits only, and the shell', async () => {
    press('Criar conta grátis');
    expect(heading()).toBe('Crie sua conta grátis');
    type('Seu nome', ' Ana Souza ');
    type('E-mail', 'ana@example.com');
    type('Crie uma senha (mín. 8 caracteres)', 'senha1234');
    fireEvent.click(screen.getByRole('checkbox', { name: /^Tenho 18 anos ou mais \(ou autorização do meu responsável\) e aceito os Termos de Uso e a Política de Privacidade/ }));
    press('Criar conta');
    await settle();
    expect(account.calls.at(-1)).toEqual({ op: 'signUp', args: ['Ana Souza', 'ana@example.com', 'senha1234'] });
    expect(heading()).toBe('Confirme seu e-mail');
    expect(screen.getByRole('button', { name: 'Reenviar código em 60s' })).toBeDisabled();

    type('Código recebido por e-mail', '12a-34 5');
    expect(field('Código recebido por e-mail')).toHaveValue('12345');
    press('Confirmar e entrar');
    expect(errorLine()).toBe('Digite o código que chegou no seu e-mail.');
    type('Código recebido por e-mail', '123456');
    press('Confirmar e entrar');
    await settle();
    expect(account.calls.at(-1)).toEqual({ op: 'confirmEmail', args: ['ana@example.com', '123456'] });
    expect(shell()).not.toBeNull();
  });

  test('a sign-up that signs in at once enters the shell', async () => {
    account.signUpSignsIn = true;
    press('Criar conta grátis');
    type('Seu nome', 'Ana');
    type('E-mail', 'ana@example.com');
    type('Crie uma senha (mín. 8 caracteres)', 'senha1234');
    fireEvent.click(screen.getByRole('checkbox'));
    press('Criar conta');
    await settle();
    expect(shell()).not.toBeNull();
  });

  test('forgotten password: a code by e-mail, then the new password; the e-mail stays, the password goes', async () => {
    type('E-mail', 'ana@example.com');
    type('Senha', 'velha1234');
    press('Esqueci minha senha');
    expect(heading()).toBe('Recuperar a senha');
    expect(field('E-mail')).toHaveValue('ana@example.com');
    press('Enviar código');
    await settle();
    expect(account.calls.at(-1)).toEqual({ op: 'sendPasswordReset', args: ['ana@example.com'] });
    expect(heading()).toBe('Crie uma nova senha');
    expect(field('Nova senha (mín. 8 caracteres)')).toHaveValue('');
    type('Código recebido por e-mail', '654321');
    type('Nova senha (mín. 8 caracteres)', 'nova12345');
    press('Salvar e entrar');
    await settle();
    expect(account.calls.at(-1)).toEqual({ op: 'resetPassword', args: ['ana@example.com', '654321', 'nova12345'] });
    expect(toasts()).toContain('success: Senha alterada. Você já está dentro.');
    expect(shell()).not.toBeNull();
  });

  test('"Voltar" leads from reset to forgot and from there to sign-in, clearing the error', async () => {
    type('E-mail', 'ana@example.com');
    press('Esqueci minha senha');
    press('Enviar código');
    await settle();
    press('Salvar e entrar');
    expect(errorLine()).not.toBeNull();
    press(/Voltar/);
    expect(heading()).toBe('Recuperar a senha');
    expect(errorLine()).toBeNull();
    press(/Voltar/);
    expect(heading()).toBe('Bem-vindo de volta');
    expect(screen.queryByRole('button', { name: /Voltar/ })).toBeNull();
  });

  test('the legal documents open from the screen, one at a time, and close', async () => {
    const legal = within(document.querySelector('.login-legal') as HTMLElement);
    fireEvent.click(legal.getByRole('button', { name: 'Termos de Uso' }));
    const dialog = await screen.findByRole('dialog', { name: 'Termos de Uso' });
    expect(within(dialog).getByRole('heading', { level: 1 })).toHaveTextContent('Termos de Uso do Quorvel');
    expect(dialog.textContent).not.toMatch(/\{\{/);
    fireEvent.click(legal.getByRole('button', { name: 'Política de Privacidade' }));
    expect(await screen.findByRole('dialog', { name: 'Política de Privacidade' })).toBeInTheDocument();
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Fechar' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the wait before another code', () => {
  test('counts down once a second for 60 s; then a new code can be asked for', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await boot();
    type('E-mail', 'ana@example.com');
    press('Esqueci minha senha');
    press('Enviar código');
    await settle();
    expect(screen.getByRole('button', { name: 'Reenviar código em 60s' })).toBeDisabled();
    await act(async () => vi.advanceTimersByTime(1_000));
    expect(screen.getByRole('button', { name: 'Reenviar código em 59s' })).toBeDisabled();
    for (let i = 0; i < 59; i++) await act(async () => vi.advanceTimersByTime(1_000));
    const resend = screen.getByRole('button', { name: 'Reenviar código' });
    expect(resend).toBeEnabled();
    fireEvent.click(resend);
    await settle();
    expect(account.calls.at(-1)).toEqual({ op: 'sendPasswordReset', args: ['ana@example.com'] });
    expect(toasts()).toContain('success: Enviamos um código novo.');
    expect(screen.getByRole('button', { name: 'Reenviar código em 60s' })).toBeDisabled();
  });
});
