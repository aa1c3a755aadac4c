import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, test } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { ProcessGroup } from '../../lib/types';
import { report, sample, systemInfo } from '../../testing/fixtures';
import { processGroup } from '../../testing/records';
import { renderWithProviders, toasts } from '../../testing/render';
import ProcessesPage from './ProcessesPage';
import { visibleGroups } from './processRows';

let fake: FakeCarrier;
let groups: ProcessGroup[];

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  groups = [
    processGroup('chrome.exe', 900, { count: 3, pids: [11, 12, 13], cpu: 4.2 }),
    processGroup('Discord.exe', 300, { pids: [21], cpu: 1 }),
    processGroup('svchost.exe', 600, { protected: true, pids: [31, 32], count: 2 }),
    processGroup('Spotify.exe', 300, { pids: [41], priority: 'realtime' }),
    processGroup('antivirus.exe', 120, { pids: [51], priority: null }),
  ];
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => sample())
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => report([]))
    .handle('list_game_drift', () => [])
    .handle('list_processes', () => groups);
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};

async function show() {
  renderWithProviders(<ProcessesPage />);
  await settle();
}

const names = () => [...document.querySelectorAll('.process-name-text')].map((e) => e.textContent);
const row = (name: string) => screen.getByText(name).closest('tr') as HTMLElement;

describe('which rows show', () => {
  test('a search with blanks around it matches case-insensitively; protected groups only on demand', () => {
    const filter = { search: '  Chrome ', sort: 'memory' as const, showSystem: false };
    expect(visibleGroups(groups, filter).map((g) => g.name)).toEqual(['chrome.exe']);
    expect(visibleGroups(groups, { ...filter, search: 'exe' }).map((g) => g.name)).not.toContain('svchost.exe');
    expect(visibleGroups(groups, { ...filter, search: 'SVC', showSystem: true }).map((g) => g.name)).toEqual([
      'svchost.exe',
    ]);
  });

  test.each([
    ['memory', ['chrome.exe', 'Discord.exe', 'Spotify.exe', 'antivirus.exe']],
    ['cpu', ['chrome.exe', 'Discord.exe', 'Spotify.exe', 'antivirus.exe']],
    ['name', ['antivirus.exe', 'chrome.exe', 'Discord.exe', 'Spotify.exe']],
  ] as const)('sorted by %s (equal values keep the order received)', (sort, order) => {
    expect(visibleGroups(groups, { search: '', sort, showSystem: false }).map((g) => g.name)).toEqual(order);
  });
});

describe('the page', () => {
  test('counts every group received, draws the rows, and filters as the user types', async () => {
    await show();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Processos');
    expect(document.querySelector('.tool-toolbar-stat')).toHaveTextContent('5 programas · 2,2 GB');
    expect(names()).toEqual(['chrome.exe', 'Discord.exe', 'Spotify.exe', 'antivirus.exe']);
    expect(row('chrome.exe')).toHaveTextContent('chrome.exe ×3');
    expect(within(row('chrome.exe')).getByTitle('C:\\Programas\\chrome.exe')).toBeInTheDocument();
    expect(within(row('chrome.exe')).getAllByRole('progressbar').map((b) => b.getAttribute('aria-valuenow'))).toEqual([
      '4',
      '100',
    ]);
    expect(within(row('Discord.exe')).getAllByRole('progressbar')[1]).toHaveAttribute('aria-valuenow', '33');

    fireEvent.change(screen.getByPlaceholderText('Buscar processo…'), { target: { value: 'xyz' } });
    expect(screen.getByText('Nenhum processo encontrado')).toBeInTheDocument();
    expect(screen.getByText('Tente outro nome.')).toBeInTheDocument();

    fireEvent.change(screen.getByPlaceholderText('Buscar processo…'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('radio', { name: 'Nome' }));
    expect(names()[0]).toBe('antivirus.exe');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Mostrar processos do sistema' }));
    expect(names()).toContain('svchost.exe');
    const sys = row('svchost.exe');
    expect(sys).toHaveTextContent('Normal');
    expect(within(sys).queryByRole('combobox')).toBeNull();
    expect(within(sys).getByTitle('Processo essencial do Windows')).toHaveTextContent('Protegido');
    expect(within(sys).queryByRole('button', { name: 'Finalizar' })).toBeNull();
  });

  test('a first read that fails shows its sentence', async () => {
    fake.handle('list_processes', () => {
      throw 'Falha interna: sem memória';
    });
    await show();
    expect(screen.getByText('Não foi possível listar os processos')).toBeInTheDocument();
    expect(screen.getByText('Falha interna: sem memória')).toBeInTheDocument();
  });

  test.each([
    [{ killed: 2, failed: 1 }, ['success: chrome.exe finalizado. 900 MB de memória liberados.', 'error: 1 processo não pôde ser finalizado.']],
    [{ killed: 1, failed: 2 }, ['success: chrome.exe finalizado. 900 MB de memória liberados.', 'error: 2 processos não puderam ser finalizados.']],
    [{ killed: 0, failed: 3 }, ['error: 3 processos não puderam ser finalizados.']],
  ])('"Finalizar" asks first, ends every pid of the group and reads the list again: %o', async (answer, expected) => {
    fake.handle('kill_processes', () => answer);
    await show();
    fireEvent.click(within(row('chrome.exe')).getByRole('button', { name: 'Finalizar' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog).toHaveTextContent('Finalizar chrome.exe?');
    expect(dialog).toHaveTextContent(
      '3 processos com esse nome serão fechados. Qualquer trabalho não salvo nesse programa será perdido.',
    );
    fake.requests.length = 0;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Finalizar' }));
    await settle();
    expect(fake.invocations().map((i) => [i.cmd, i.args])).toEqual([
      ['kill_processes', { pids: [11, 12, 13] }],
      ['list_processes', {}],
    ]);
    expect(toasts()).toEqual(expected);
  });

  test('a single process gets the other warning; cancelling ends nothing; a refusal is an error toast', async () => {
    fake.handle('kill_processes', () => {
      throw 'explorer.exe é um processo protegido do sistema e não pode ser finalizado.';
    });
    await show();
    fireEvent.click(within(row('Discord.exe')).getByRole('button', { name: 'Finalizar' }));
    expect(screen.getByRole('dialog')).toHaveTextContent(
      'O programa será fechado na hora. Qualquer trabalho não salvo nele será perdido.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await settle();
    expect(fake.invocations().some((i) => i.cmd === 'kill_processes')).toBe(false);

    fireEvent.click(within(row('Discord.exe')).getByRole('button', { name: 'Finalizar' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Finalizar' }));
    await settle();
    expect(toasts()).toEqual(['error: explorer.exe é um processo protegido do sistema e não pode ser finalizado.']);
  });

  test('priority: realtime reads Normal and choosing Normal sets it; unreadable is disabled', async () => {
    fake.handle('set_process_priority', () => 1);
    await show();
    const realtime = screen.getByRole('combobox', { name: 'Prioridade de Spotify.exe' }) as HTMLSelectElement;
    expect(realtime.selectedOptions[0]?.textContent).toBe('Normal');
    expect([...realtime.options].filter((o) => !o.hidden).map((o) => o.textContent)).toEqual([
      'Alta',
      'Acima do normal',
      'Normal',
      'Abaixo do normal',
      'Baixa',
    ]);
    expect(screen.getByRole('combobox', { name: 'Prioridade de antivirus.exe' })).toBeDisabled();

    fake.requests.length = 0;
    fireEvent.change(realtime, { target: { value: 'normal' } });
    await settle();
    expect(fake.invocations()[0]).toEqual({ cmd: 'set_process_priority', args: { pids: [41], level: 'normal' } });
    expect(toasts()).toEqual(['success: Spotify.exe: prioridade normal.']);

    fireEvent.change(screen.getByRole('combobox', { name: 'Prioridade de Discord.exe' }), {
      target: { value: 'above_normal' },
    });
    await settle();
    expect(toasts()).toContain('success: Discord.exe: prioridade acima do normal.');
  });
});
