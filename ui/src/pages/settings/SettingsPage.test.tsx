import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, test } from 'vitest';
import { App } from '../../app/App';
import { setAccountBackend } from '../../lib/account/backend';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { Settings } from '../../lib/types';
import { FakeAccountBackend } from '../../testing/account';
import { deferred, sample, systemInfo, tweak } from '../../testing/fixtures';
import { toasts } from '../../testing/render';
import { nameChanged } from './AccountSection';
import { newPasswordCheck } from './ChangePasswordModal';
import { cpuLabel, gpuDescription, gpuNames, sectionFor, updatesDescription } from './settings';

let fake: FakeCarrier;
let account: FakeAccountBackend;
let settings: Settings;

const defaults: Settings = {
  autoBoost: false,
  sessionEfficiency: true,
  sessionFreeze: false,
  freezeList: [],
  sessionTrim: false,
  sessionPower: false,
  sessionWifi: false,
  startWithWindows: true,
  startMinimized: true,
  closeToTray: true,
};

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  settings = { ...defaults };
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => sample())
    .handle('list_tweaks', () => [tweak('a'), tweak('b')])
    .handle('get_scan', () => null)
    .handle('list_game_drift', () => [])
    .handle('get_settings', () => settings)
    .handle('update_settings', (args) => {
      settings = { ...(args.settings as Settings) };
      return settings;
    });
  account = new FakeAccountBackend();
  setAccountBackend(account);
});

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => {});
};

async function open(section: string) {
  window.history.replaceState(null, '', `/#settings/${section}`);
  render(<App />);
  await screen.findByRole('heading', { level: 1, name: 'Configurações' });
  await settle();
}

const sectionTitle = () => document.querySelector('.settings-section-title')?.textContent;
const switchNamed = (name: string) => screen.getByRole('switch', { name });
const row = (title: string) =>
  [...document.querySelectorAll<HTMLElement>('.setting-row')].find(
    (r) => r.querySelector('.setting-row-title')?.textContent === title,
  ) as HTMLElement;

describe('the sections', () => {
  test.each([
    ['plan', 'Conta'],
    ['x', 'Conta'],
    ['account', 'Conta'],
    ['general', 'Geral'],
    ['appearance', 'Aparência'],
    ['about', 'Sobre'],
  ])('#settings/%s shows %s', async (section, title) => {
    await open(section);
    expect(sectionTitle()).toBe(title);
    const nav = screen.getByRole('navigation', { name: 'Seções das configurações' });
    expect(within(nav).getByRole('button', { name: title })).toHaveAttribute('aria-current', 'page');
  });

  test('a click opens a section and writes it in the fragment', async () => {
    await open('account');
    const nav = screen.getByRole('navigation', { name: 'Seções das configurações' });
    fireEvent.click(within(nav).getByRole('button', { name: 'Aparência' }));
    expect(sectionTitle()).toBe('Aparência');
    expect(window.location.hash).toBe('#settings/appearance');
  });

  test('sectionFor names the account for anything it does not know', () => {
    expect([null, '', 'plan', 'general'].map(sectionFor)).toEqual(['account', 'account', 'account', 'general']);
  });
});

describe('the account section', () => {
  test('the user, and saving a new name', async () => {
    await open('account');
    expect(document.querySelector('.account-head')?.textContent).toBe('ASAna Souzaana@example.com');
    const input = screen.getByRole('textbox', { name: 'Nome' });
    const save = within(row('Nome')).getByRole('button', { name: 'Salvar' });
    expect(input).toHaveAttribute('maxLength', '60');
    expect(save).toBeDisabled();
    fireEvent.change(input, { target: { value: '  Ana Clara ' } });
    fireEvent.click(save);
    await settle();
    expect(account.calls.at(-1)).toEqual({ op: 'updateName', args: ['Ana Clara'] });
    expect(toasts()).toEqual(['success: Nome atualizado.']);
    expect(document.querySelector('.account-name')?.textContent).toBe('Ana Clara');
    expect(document.querySelector('.user-name')?.textContent).toBe('Ana Clara');
  });

  test.each([
    ['one character', 'A', false],
    ['the same name with spaces around it', '  Ana Souza ', false],
    ['two characters', 'Al', true],
  ])('a name of %s can be saved: %s', (_case, typed, ok) => {
    expect(nameChanged(typed, 'Ana Souza')).toBe(ok);
  });

  test('a name the service refuses is an error toast', async () => {
    account.fail('updateName', 'Sem conexão com o servidor. Confira sua internet.');
    await open('account');
    fireEvent.change(screen.getByRole('textbox', { name: 'Nome' }), { target: { value: 'Bia' } });
    fireEvent.click(within(row('Nome')).getByRole('button', { name: 'Salvar' }));
    await settle();
    expect(toasts()).toEqual(['error: Sem conexão com o servidor. Confira sua internet.']);
  });

  test.each([
    ['a short new password', 'curta', 'curta', 'A nova senha precisa ter pelo menos 8 caracteres.'],
    ['a repetition that differs', 'nova12345', 'nova12346', 'As duas senhas novas não são iguais.'],
    ['two equal new passwords', 'nova12345', 'nova12345', null],
  ])('changing the password: %s', (_case, next, repeated, problem) => {
    expect(newPasswordCheck(next, repeated)).toBe(problem);
  });

  test('changing the password: a wrong current one is said in the dialog; then it changes', async () => {
    await open('account');
    fireEvent.click(screen.getByRole('button', { name: 'Alterar senha' }));
    const dialog = screen.getByRole('dialog', { name: 'Alterar senha' });
    const fill = (label: string, text: string) => fireEvent.change(within(dialog).getByPlaceholderText(label), { target: { value: text } });
    fill('Senha atual', 'errada123');
    fill('Nova senha (mín. 8 caracteres)', 'nova12345');
    fill('Repita a nova senha', 'nova1234');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Salvar senha' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('As duas senhas novas não são iguais.');
    expect(account.ops()).not.toContain('changePassword');
    fill('Repita a nova senha', 'nova12345');
    account.fail('changePassword', 'Senha atual incorreta.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Salvar senha' }));
    await settle();
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Senha atual incorreta.');
    account.succeed('changePassword');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Salvar senha' }));
    await settle();
    expect(account.calls.at(-1)).toEqual({ op: 'changePassword', args: ['errada123', 'nova12345'] });
    expect(toasts()).toEqual(['success: Senha alterada.']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('deleting the account: only with a password; a refusal stays in the dialog; then the sign-in screen', async () => {
    await open('account');
    fireEvent.click(within(row('Excluir conta')).getByRole('button', { name: 'Excluir conta' }));
    const dialog = screen.getByRole('dialog', { name: 'Excluir sua conta?' });
    expect(dialog.textContent).toContain('As otimizações aplicadas no Windows continuam como estão.');
    const confirm = within(dialog).getByRole('button', { name: 'Excluir para sempre' });
    expect(confirm).toBeDisabled();
    fireEvent.change(within(dialog).getByPlaceholderText('Digite sua senha para confirmar'), { target: { value: 'errada123' } });
    account.fail('deleteAccount', 'Senha atual incorreta.');
    fireEvent.click(confirm);
    await settle();
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Senha atual incorreta.');
    expect(confirm).toBeEnabled();
    account.succeed('deleteAccount');
    fireEvent.click(confirm);
    await waitFor(() => expect(document.querySelector('.login-card')).not.toBeNull());
    expect(toasts()).toEqual(['info: Sua conta foi excluída.']);
  });

  test('"Sair" signs out to the sign-in screen', async () => {
    await open('account');
    expect(within(row('Onde sua conta fica')).getByText('Nuvem')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Sair' }));
    await waitFor(() => expect(document.querySelector('.login-card')).not.toBeNull());
    expect(account.ops()).toContain('signOut');
  });
});

describe('the general section', () => {
  test('the switches wait for the settings; starting minimized needs starting with Windows', async () => {
    const answer = deferred<Settings>();
    fake.handle('get_settings', () => answer.promise);
    await open('general');
    expect(switchNamed('Iniciar com o Windows')).toBeDisabled();
    answer.resolve({ ...defaults });
    await settle();
    expect(switchNamed('Iniciar com o Windows')).toBeEnabled();
    expect(switchNamed('Começar minimizado')).toBeEnabled();

    fireEvent.click(switchNamed('Iniciar com o Windows'));
    await settle();
    expect(settings).toEqual({ ...defaults, startWithWindows: false });
    expect(switchNamed('Começar minimizado')).toBeDisabled();
    expect(switchNamed('Começar minimizado')).toHaveAttribute('aria-checked', 'true');
  });

  test('two quick changes both land', async () => {
    const slow: ReturnType<typeof deferred<void>>[] = [];
    fake.handle('update_settings', async (args) => {
      const wait = deferred<void>();
      slow.push(wait);
      await wait.promise;
      settings = { ...(args.settings as Settings) };
      return settings;
    });
    await open('general');
    fireEvent.click(switchNamed('Fechar para a bandeja'));
    fireEvent.click(switchNamed('Iniciar com o Windows'));
    await settle();
    expect(switchNamed('Fechar para a bandeja')).toHaveAttribute('aria-busy', 'true');
    expect(switchNamed('Iniciar com o Windows')).toHaveAttribute('aria-busy', 'true');
    while (slow.length > 0) {
      slow.shift()?.resolve();
      await settle();
    }
    expect(settings).toEqual({ ...defaults, closeToTray: false, startWithWindows: false });
    expect(switchNamed('Fechar para a bandeja')).toHaveAttribute('aria-checked', 'false');
    expect(switchNamed('Iniciar com o Windows')).toHaveAttribute('aria-checked', 'false');
  });

  test('a refused change is an error toast and the switch stays as it was', async () => {
    fake.handle('update_settings', () => {
      throw 'Não foi possível salvar o estado: Acesso negado. (5)';
    });
    await open('general');
    fireEvent.click(switchNamed('Fechar para a bandeja'));
    await settle();
    expect(toasts()).toEqual(['error: Não foi possível salvar o estado: Acesso negado. (5)']);
    expect(switchNamed('Fechar para a bandeja')).toHaveAttribute('aria-checked', 'true');
    expect(switchNamed('Fechar para a bandeja')).toBeEnabled();
  });

  test('settings that failed to load leave the native switches off; session toasts and exit work anyway', async () => {
    fake.handle('get_settings', () => {
      throw 'falhou';
    });
    fake.handle('exit_app', () => null);
    await open('general');
    expect(switchNamed('Iniciar com o Windows')).toBeDisabled();
    expect(switchNamed('Fechar para a bandeja')).toBeDisabled();
    fireEvent.click(switchNamed('Avisos da Sessão de Jogo'));
    expect(JSON.parse(localStorage.getItem('quorvel.prefs') ?? '{}')).toMatchObject({ sessionToasts: false });
    fireEvent.click(screen.getByRole('button', { name: 'Sair do Quorvel' }));
    await settle();
    expect(fake.invocations().map((i) => i.cmd)).toContain('exit_app');
  });
});

describe('the appearance section', () => {
  test('the theme tiles and the motion switch change the page at once', async () => {
    await open('appearance');
    const tile = (name: string) => screen.getByRole('button', { name });
    expect(tile('Escuro')).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(tile('Claro'));
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(tile('Claro')).toHaveAttribute('aria-pressed', 'true');
    expect(tile('Igual ao Windows')).toHaveAttribute('aria-pressed', 'false');
    fireEvent.click(switchNamed('Reduzir animações'));
    expect(document.documentElement.dataset.motion).toBe('reduce');
  });
});

describe('the about section', () => {
  test('the version, the PC, and the safety actions', async () => {
    fake.handle('create_restore_point', () => 'Ponto de restauração criado.');
    fake.handle('open_data_dir', () => {
      throw 'Pasta não encontrada.';
    });
    await open('about');
    expect(document.querySelector('.about-version')?.textContent).toBe('Versão 0.9.1 · app para Windows');
    expect(row('Processador').textContent).toContain('6 núcleos · 12 threads');
    expect(row('Placa de vídeo').textContent).toBe('Placa de vídeo12 GB dedicadaNVIDIA GeForce RTX 3060');
    expect(row('Memória e sistema').textContent).toContain('16 GB · Windows 11 Pro');
    expect(row('Desfazer todas as otimizações').textContent).toContain('Nenhuma otimização do Quorvel está aplicada agora.');
    expect(screen.getByRole('button', { name: 'Desfazer tudo' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Criar agora' }));
    fireEvent.click(screen.getByRole('button', { name: 'Abrir pasta' }));
    await settle();
    expect(toasts().sort()).toEqual(['error: Pasta não encontrada.', 'success: Ponto de restauração criado.']);
  });

  test('with tweaks applied by the program, "Desfazer tudo" says how many and asks first', async () => {
    fake.handle('list_tweaks', () => [tweak('a', { applied: true, appliedByQuorvel: true }), tweak('b', { applied: true, appliedByQuorvel: true })]);
    await open('about');
    expect(row('Desfazer todas as otimizações').textContent).toContain('Volta as 2 mudanças feitas pelo Quorvel ao que eram antes.');
    fireEvent.click(screen.getByRole('button', { name: 'Desfazer tudo' }));
    expect(await screen.findByRole('dialog', { name: 'Desfazer todas as otimizações?' })).toBeInTheDocument();
  });

  test('updates: looking for one by hand, finding none, finding one, failing', async () => {
    await open('about');
    expect(row('Atualizações').textContent).toContain('O Quorvel procura versões novas sozinho e avisa quando houver.');
    fireEvent.click(screen.getByRole('button', { name: 'Procurar atualizações' }));
    await settle();
    expect(toasts()).toEqual(['success: O Quorvel já está na versão mais recente.']);
    expect(row('Atualizações').textContent).toMatch(/Você está na versão mais recente \(conferido às \d\d:\d\d\)\./);

    fake.update = { fails: 'sem rede' };
    fireEvent.click(screen.getByRole('button', { name: 'Procurar atualizações' }));
    await settle();
    expect(toasts().at(-1)).toBe('error: Não foi possível procurar atualizações agora. Confira sua internet.');

    fake.update = { version: '0.9.2', notes: '' };
    fireEvent.click(screen.getByRole('button', { name: 'Procurar atualizações' }));
    await settle();
    expect(row('Atualizações').textContent).toContain('Versão 0.9.2 pronta para instalar.');
    expect(screen.getByRole('button', { name: 'Atualizar agora' })).toBeEnabled();
    expect(document.querySelector('.update-bar')?.textContent).toContain('Versão 0.9.2 disponível');
  });

  test('the report, the tour and the legal documents open from here', async () => {
    await open('about');
    fireEvent.click(screen.getByRole('button', { name: 'Relatar' }));
    const report = await screen.findByRole('dialog', { name: 'Relatar um problema' });
    expect(within(report).getByRole('radio', { name: 'Erro no app' })).toHaveAttribute('aria-checked', 'true');
    fireEvent.click(within(report).getByRole('button', { name: 'Cancelar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Termos de Uso' }));
    expect(await screen.findByRole('dialog', { name: 'Termos de Uso' })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Privacidade' }));
    expect(await screen.findByRole('dialog', { name: 'Política de Privacidade' })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Ver tutorial' }));
    expect(await screen.findByRole('dialog', { name: 'Tutorial: Bem-vindo ao Quorvel' })).toBeInTheDocument();
  });

  test.each([
    ['Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz', 'Intel Core i7-9700K'],
    ['AMD Ryzen 7 5800X3D 8-Core Processor', 'AMD Ryzen 7 5800X3D 8-Core Processor'],
    ['  Intel(R) Core(TM) Ultra 7 155H  ', 'Intel Core Ultra 7 155H'],
  ])('the processor %j reads %j', (name, label) => {
    expect(cpuLabel(name)).toBe(label);
  });

  test('graphics cards: dedicated memory from 512 MiB, else integrated; their names', () => {
    const gpu = (name: string, mib: number) => ({ ...systemInfo().gpus[0]!, name, dedicatedMemory: mib * 1024 ** 2 });
    const gpus = [gpu('Intel UHD 630', 128), gpu('RTX 3060', 12 * 1024), gpu('GT 710', 512)];
    expect(gpuDescription(gpus)).toBe('integrada · 12 GB dedicada · 512 MB dedicada');
    expect(gpuNames(gpus)).toBe('Intel UHD 630 + RTX 3060 + GT 710');
    expect(gpuNames([])).toBe('Não identificada');
  });

  test('the updates row\'s description', () => {
    expect(updatesDescription({ version: '1.0.0' }, 5)).toBe('Versão 1.0.0 pronta para instalar.');
    expect(updatesDescription(null, new Date(2026, 0, 1, 9, 5).getTime())).toBe(
      'Você está na versão mais recente (conferido às 09:05).',
    );
  });
});
