import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, expect, test } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { CleanupCategory, CleanupResult } from '../../lib/types';
import { report, sample, systemInfo } from '../../testing/fixtures';
import { renderWithProviders, toasts } from '../../testing/render';
import CleanupPage from './CleanupPage';

const MiB = 1024 ** 2;
let fake: FakeCarrier;
let scans: CleanupCategory[][];

const category = (id: string, size: number, files: number): CleanupCategory => ({
  id,
  name: `Categoria ${id}`,
  description: `O que há em ${id}.`,
  path: `C:\\Temp\\${id}`,
  size,
  files,
});

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  scans = [[category('temp', 300 * MiB, 40), category('dumps', 0, 0), category('logs', 100 * MiB, 1)]];
  let n = 0;
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => sample())
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => report([]))
    .handle('list_game_drift', () => [])
    .handle('scan_cleanup', () => scans[Math.min(n++, scans.length - 1)]);
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};

async function show() {
  renderWithProviders(<CleanupPage />);
  await settle();
}

const figure = () => document.querySelector('.cleanup-size')?.textContent;
const cleanButton = () => screen.getByRole('button', { name: 'Limpar agora' });

test('every category with something in it starts selected; empty ones cannot be', async () => {
  await show();
  expect(figure()).toBe('400 MB');
  expect(screen.getByRole('checkbox', { name: 'Categoria temp' })).toBeChecked();
  const empty = screen.getByRole('checkbox', { name: 'Categoria dumps' });
  expect(empty).not.toBeChecked();
  expect(empty).toBeDisabled();
  const dumps = empty.closest('label') as HTMLElement;
  expect(dumps).toHaveTextContent('Vazionada para limpar');
  expect(screen.getByRole('checkbox', { name: 'Categoria logs' }).closest('label')).toHaveTextContent('100 MB1 arquivo');
  expect(screen.getByTitle('C:\\Temp\\temp')).toBeInTheDocument();
});

test('unticking every category shows 0 B and disables the button; a click on the row ticks it again', async () => {
  await show();
  fireEvent.click(screen.getByRole('checkbox', { name: 'Categoria temp' }));
  fireEvent.click(screen.getByRole('checkbox', { name: 'Categoria logs' }));
  expect(figure()).toBe('0 B');
  expect(cleanButton()).toBeDisabled();
  fireEvent.click(screen.getByText('O que há em logs.'));
  expect(figure()).toBe('100 MB');
  expect(cleanButton()).toBeEnabled();
});

test.each<[CleanupResult, string]>([
  [{ freed: 150 * MiB, deleted: 12, skipped: 1 }, '150 MB liberados. 12 arquivos apagados, 1 pulado porque estava em uso.'],
  [{ freed: 1536, deleted: 1, skipped: 3 }, '1,5 KB liberados. 1 arquivo apagado, 3 pulados porque estavam em uso.'],
  [{ freed: 400 * MiB, deleted: 41, skipped: 0 }, '400 MB liberados. 41 arquivos apagados.'],
])('a cleanup asks, deletes the selection in the order chosen, and scans again: %o', async (result, bannerText) => {
  fake.handle('run_cleanup', () => result);
  scans.push([category('temp', 0, 0), category('dumps', 0, 0), category('logs', 2 * MiB, 1)]);
  await show();
  // Untick and tick temp: it is now chosen after logs.
  fireEvent.click(screen.getByRole('checkbox', { name: 'Categoria temp' }));
  fireEvent.click(screen.getByRole('checkbox', { name: 'Categoria temp' }));
  fireEvent.click(cleanButton());
  const dialog = screen.getByRole('dialog');
  expect(dialog).toHaveTextContent('Apagar 400 MB?');
  expect(dialog).toHaveTextContent(
    'Os arquivos selecionados serão apagados de vez (não vão para a Lixeira). São só arquivos descartáveis com mais de 24 horas; os que estiverem em uso serão pulados.',
  );
  fake.requests.length = 0;
  fireEvent.click(within(dialog).getByRole('button', { name: 'Limpar' }));
  await settle();
  expect(fake.invocations()).toEqual([
    { cmd: 'run_cleanup', args: { ids: ['logs', 'temp'] } },
    { cmd: 'scan_cleanup', args: {} },
  ]);
  expect(document.querySelector('.banner')).toHaveTextContent(bannerText);
  expect(toasts()).toEqual([`success: ${bannerText.split(' liberados.')[0]} liberados.`]);
  // The new scan preselects what still has something in it.
  expect(figure()).toBe('2,0 MB');
  expect(screen.getByRole('checkbox', { name: 'Categoria temp' })).not.toBeChecked();
});

test('a failed cleanup is a toast and keeps the selection; a failed scan shows its sentence in the card', async () => {
  fake.handle('run_cleanup', () => {
    throw 'Falha interna: disco';
  });
  await show();
  fireEvent.click(cleanButton());
  fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Limpar' }));
  await settle();
  expect(toasts()).toEqual(['error: Falha interna: disco']);
  expect(figure()).toBe('400 MB');
  expect(document.querySelector('.banner')).toBeNull();

  fake.handle('scan_cleanup', () => {
    throw 'Não foi possível ler a pasta.';
  });
  fireEvent.click(screen.getByRole('button', { name: 'Analisar de novo' }));
  await settle();
  expect(document.querySelector('.error-text')).toHaveTextContent('Não foi possível ler a pasta.');
  expect(screen.getByRole('checkbox', { name: 'Categoria temp' })).toBeInTheDocument();
});

test('with every category empty, nothing can be chosen or cleaned', async () => {
  scans = [[category('temp', 0, 0), category('dumps', 0, 0)]];
  await show();
  expect(cleanButton()).toBeDisabled();
  expect(screen.getAllByRole('checkbox').every((c) => (c as HTMLInputElement).disabled)).toBe(true);
  expect(figure()).toBe('0 B');
});

test('during the first scan: "…", a disabled button and no list', async () => {
  fake.handle('scan_cleanup', () => new Promise(() => {}));
  await show();
  expect(figure()).toBe('…');
  expect(cleanButton()).toBeDisabled();
  expect(screen.getByRole('button', { name: 'Analisar de novo' })).toBeDisabled();
  expect(screen.queryAllByRole('checkbox')).toEqual([]);
});
