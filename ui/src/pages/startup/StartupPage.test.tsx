import { act, fireEvent, screen } from '@testing-library/react';
import { beforeEach, expect, test } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { StartupItem } from '../../lib/types';
import { report, sample, systemInfo } from '../../testing/fixtures';
import { renderWithProviders, toasts } from '../../testing/render';
import StartupPage from './StartupPage';

let fake: FakeCarrier;
let items: StartupItem[];

const item = (id: string, name: string, over: Partial<StartupItem> = {}): StartupItem => ({
  id,
  name,
  command: `"C:\\Program Files\\${name}\\${name}.exe" --minimized`,
  location: 'Registro (seu usuário)',
  enabled: true,
  requiresAdmin: false,
  ...over,
});

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  items = [
    item('user_run|Discord', 'Discord'),
    item('machine_run|Steam', 'Steam', { enabled: false, requiresAdmin: true, location: 'Registro (todos os usuários)' }),
  ];
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => sample())
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => report([]))
    .handle('list_game_drift', () => [])
    .handle('list_startup', () => items);
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};

async function show() {
  renderWithProviders(<StartupPage />);
  await settle();
}

const banner = () => document.querySelector('.banner') as HTMLElement;

test('the count, each entry with its command and place, and the administrator badge', async () => {
  await show();
  expect(banner()).toHaveTextContent(
    '1 de 2 programas ativados. Desativar aqui não desinstala nada: o programa só deixa de abrir sozinho. É o mesmo ajuste do Gerenciador de Tarefas.',
  );
  expect(screen.getByTitle('"C:\\Program Files\\Discord\\Discord.exe" --minimized')).toBeInTheDocument();
  expect(screen.getByText('Pede administrador')).toHaveAttribute('title', 'O Windows vai pedir permissão de administrador');
  expect(screen.getAllByText('Pede administrador')).toHaveLength(1);
  expect(screen.getByRole('switch', { name: 'Iniciar Discord com o Windows' })).toHaveAttribute('aria-checked', 'true');
  expect(screen.getByRole('switch', { name: 'Iniciar Steam com o Windows' })).toHaveAttribute('aria-checked', 'false');
});

test('a switch changes its row in place, without reading the list again, with its toast', async () => {
  fake.handle('set_startup_enabled', () => null);
  await show();
  fake.requests.length = 0;
  fireEvent.click(screen.getByRole('switch', { name: 'Iniciar Discord com o Windows' }));
  await settle();
  fireEvent.click(screen.getByRole('switch', { name: 'Iniciar Steam com o Windows' }));
  await settle();
  expect(fake.invocations()).toEqual([
    { cmd: 'set_startup_enabled', args: { id: 'user_run|Discord', enabled: false } },
    { cmd: 'set_startup_enabled', args: { id: 'machine_run|Steam', enabled: true } },
  ]);
  expect(toasts()).toEqual([
    'success: Discord não vai mais abrir sozinho ao ligar o PC.',
    'success: Steam vai abrir junto com o Windows.',
  ]);
  expect(screen.getByRole('switch', { name: 'Iniciar Discord com o Windows' })).toHaveAttribute('aria-checked', 'false');
  expect(banner()).toHaveTextContent('1 de 2 programas ativados.');
});

test('a refused prompt leaves the switch where it was', async () => {
  fake.handle('set_startup_enabled', () => {
    throw 'Permissão de administrador negada.';
  });
  await show();
  fireEvent.click(screen.getByRole('switch', { name: 'Iniciar Steam com o Windows' }));
  await settle();
  expect(toasts()).toEqual(['error: Permissão de administrador negada.']);
  expect(screen.getByRole('switch', { name: 'Iniciar Steam com o Windows' })).toHaveAttribute('aria-checked', 'false');
});

test.each([
  ['an empty list', () => [], 'Nenhum programa na inicialização', 'Nada abre sozinho quando o Windows liga. Ótimo!'],
  [
    'a failed read',
    () => {
      throw 'Falha interna: registro';
    },
    'Não foi possível ler a inicialização',
    'Falha interna: registro',
  ],
])('%s', async (_name, answer, title, text) => {
  fake.handle('list_startup', answer);
  await show();
  expect(screen.getByText(title)).toBeInTheDocument();
  expect(screen.getByText(text)).toBeInTheDocument();
});

test('before the list arrives: "Carregando…"', async () => {
  fake.handle('list_startup', () => new Promise(() => {}));
  await show();
  expect(banner()).toHaveTextContent(/^Carregando… Desativar aqui/);
});
