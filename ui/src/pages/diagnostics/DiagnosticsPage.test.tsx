import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { DisplayInfo, Finding, FindingFix, ScanReport } from '../../lib/types';
import { deferred, finding, report } from '../../testing/fixtures';
import { renderWithProviders, toasts } from '../../testing/render';
import { hasWire, keysOf, wire } from '../../testing/wire';
import DiagnosticsPage, { groupFindings, summaryTitle } from './DiagnosticsPage';

let fake: FakeCarrier;
let scans: ReturnType<typeof deferred<ScanReport>>[];

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  scans = [];
  fake
    .handle('get_system_info', () => new Promise(() => {}))
    .handle('get_metrics', () => new Promise(() => {}))
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => {
      const d = deferred<ScanReport>();
      scans.push(d);
      return d.promise;
    });
});
afterEach(() => {
  vi.useRealTimers();
});

const settle = async () => {
  for (let i = 0; i < 4; i++) await act(async () => {});
};

async function show(first?: ScanReport) {
  renderWithProviders(<DiagnosticsPage />);
  await settle();
  if (first) await act(async () => scans[0]?.resolve(first));
  await settle();
}

const rescanButton = () => screen.getByRole('button', { name: 'Analisar de novo' });
/** Each section's title and its cards, as "title" or "title (compact)". */
const sections = () =>
  [...document.querySelectorAll('.diag-section')].map((s) => [
    s.querySelector('h2')?.textContent,
    [...s.querySelectorAll('.finding')].map(
      (f) => `${f.querySelector('.finding-title')?.textContent}${f.classList.contains('compact') ? ' (compact)' : ''}`,
    ),
  ]);

// One finding of every kind the page tells apart, deliberately out of group order.
const mixed: Finding[] = [
  finding('hz', { severity: 'critical', category: 'display', title: 'Monitor em 60 Hz' }),
  finding('resets', { severity: 'warning', category: 'health', title: 'Driver travou' }),
  finding('uptime', { severity: 'info', category: 'windows', title: 'PC ligado há 9 dias' }),
  finding('ram', { severity: 'good', category: 'hardware', title: 'Dual channel' }),
  finding('hdd', { severity: 'warning', category: 'storage', title: 'Jogos em HD' }),
  finding('whea', { severity: 'good', category: 'health', title: 'Sem erros de hardware' }),
  finding('shutdowns', { severity: 'info', category: 'health', title: 'Desligou sem fechar' }),
  finding('ssd', { severity: 'good', category: 'storage', title: 'Windows em SSD' }),
  finding('rebar', { severity: 'info', category: 'hardware', title: 'Resizable BAR' }),
];

describe('grouping', () => {
  test('health apart; the rest by severity; every group in report order', () => {
    const g = groupFindings(report(mixed));
    const ids = (fs: Finding[]) => fs.map((f) => f.id);
    expect({
      urgent: ids(g.urgent),
      suggestions: ids(g.suggestions),
      fine: ids(g.fine),
      healthIssues: ids(g.healthIssues),
      healthFine: ids(g.healthFine),
      problemCount: g.problemCount,
    }).toEqual({
      urgent: ['hz', 'hdd'],
      suggestions: ['uptime', 'rebar'],
      fine: ['ram', 'ssd'],
      healthIssues: ['resets', 'shutdowns'],
      healthFine: ['whea'],
      problemCount: 4,
    });
  });

  test.each([
    [0, 'Nenhum problema importante'],
    [1, '1 problema encontrado'],
    [2, '2 problemas encontrados'],
  ])('%i problems: "%s"', (n, text) => {
    expect(summaryTitle(n)).toBe(text);
  });

  test('the sections in their order, health issues in full before the healthy ones compact', async () => {
    await show(report(mixed, { score: 58 }));
    expect(sections()).toEqual([
      ['Custando FPS agora', ['Monitor em 60 Hz', 'Jogos em HD']],
      ['Saúde do PC', ['Driver travou', 'Desligou sem fechar', 'Sem erros de hardware (compact)']],
      ['Pode melhorar', ['PC ligado há 9 dias', 'Resizable BAR']],
      ['Em ordem', ['Dual channel (compact)', 'Windows em SSD (compact)']],
    ]);
    expect(screen.getByText('Travamentos, erros de hardware e correções de fábrica que os otimizadores comuns não olham.')).toBeInTheDocument();
    // Full cards carry their detail; compact ones do not.
    expect(screen.getByText('Detalhe de hz.')).toBeInTheDocument();
    expect(screen.queryByText('Detalhe de ram.')).toBeNull();
    expect(document.querySelector('.finding-grid')?.children).toHaveLength(2);

    const summary = document.querySelector('.diag-summary') as HTMLElement;
    expect(within(summary).getByRole('img', { name: '58%' })).toBeInTheDocument();
    expect(summary.querySelector('.diag-score')).toHaveTextContent(/^58$/);
    expect(summary).toHaveTextContent('Quorvel Score');
    expect(summary.querySelector('.diag-summary-title')).toHaveTextContent(/^4 problemas encontrados$/);
    expect(summary.querySelector('.diag-summary-line')).toHaveTextContent(/^B550 AORUS ELITE · 2 sugestões · 2 itens em ordem$/);
  });

  test('sections without findings are left out; a report without a model starts its line with the counts', async () => {
    await show(report([finding('ok', { severity: 'good' })], { model: '' }));
    expect(sections()).toEqual([['Em ordem', ['Achado ok (compact)']]]);
    expect(document.querySelector('.diag-summary-title')).toHaveTextContent('Nenhum problema importante');
    expect(document.querySelector('.diag-summary-line')).toHaveTextContent(/^0 sugestões · 1 itens em ordem$/);
  });

  test('findings that share an id (one per video card) each keep their own card, also after a rescan drops one', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      const gpu = (title: string) => finding('gpu_driver', { severity: 'warning', category: 'hardware', title });
      await show(report([gpu('Driver antigo na GeForce'), gpu('Driver antigo na Radeon'), gpu('Driver antigo na Arc')]));
      expect(sections()).toEqual([['Custando FPS agora', ['Driver antigo na GeForce', 'Driver antigo na Radeon', 'Driver antigo na Arc']]]);
      fireEvent.click(rescanButton());
      await settle();
      await act(async () => scans[1]?.resolve(report([gpu('Driver antigo na Radeon')])));
      await settle();
      expect(sections()).toEqual([['Custando FPS agora', ['Driver antigo na Radeon']]]);
      expect(errors).not.toHaveBeenCalled();
    } finally {
      errors.mockRestore();
    }
  });
});

// The native check-up keeps this fixture; a tree without it yet has nothing to compare.
describe.skipIf(!hasWire('get_scan'))("the default PC's report", () => {
  let defaultPc: ScanReport;
  beforeEach(() => {
    defaultPc = wire<ScanReport>('get_scan');
  });

  test('the native records carry exactly the fields the page reads', () => {
    expect(Object.keys(defaultPc)).toEqual(keysOf<ScanReport>({ score: true, scannedAt: true, model: true, findings: true, displays: true }));
    const findingKeys = keysOf<Finding>({ id: true, severity: true, category: true, title: true, detail: true, impact: true, fix: true });
    const fixKeys = keysOf<FindingFix>({ kind: true, target: true, label: true });
    for (const f of defaultPc.findings) {
      expect(Object.keys(f)).toEqual(findingKeys);
      if (f.fix) expect(Object.keys(f.fix)).toEqual(fixKeys);
    }
    const displayKeys = keysOf<DisplayInfo>({ device: true, name: true, primary: true, width: true, height: true, currentHz: true, maxHz: true });
    for (const d of defaultPc.displays) expect(Object.keys(d)).toEqual(displayKeys);
  });

  test('every finding lands in one section, in report order within it', async () => {
    await show(defaultPc);
    const g = groupFindings(defaultPc);
    const shown = sections();
    const title = (f: Finding) => f.title;
    const compact = (f: Finding) => `${f.title} (compact)`;
    const all: [string, string[]][] = [
      ['Custando FPS agora', g.urgent.map(title)],
      ['Saúde do PC', [...g.healthIssues.map(title), ...g.healthFine.map(compact)]],
      ['Pode melhorar', g.suggestions.map(title)],
      ['Em ordem', g.fine.map(compact)],
    ];
    const expected = all.filter(([, cards]) => cards.length > 0);
    expect(shown).toEqual(expected);
    expect(shown.flatMap(([, cards]) => cards)).toHaveLength(defaultPc.findings.length);
    expect(document.querySelector('.diag-summary-title')).toHaveTextContent(summaryTitle(g.problemCount));
    expect(document.querySelector('.diag-score')).toHaveTextContent(String(defaultPc.score));
  });
});

describe('scanning', () => {
  test('the first check-up: the scanning card alone, its steps paced every 850 ms up to the last', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    renderWithProviders(<DiagnosticsPage />);
    await act(async () => {});
    const card = document.querySelector('.scanning-card') as HTMLElement;
    expect(card).toHaveTextContent('Analisando seu PC…');
    expect(card).toHaveTextContent('Procurando o que está limitando o seu FPS.');
    expect(document.querySelector('.diag-summary')).toBeNull();
    const steps = () =>
      [...card.querySelectorAll('.scan-step')].map((s) => (s.classList.contains('done') ? 'done' : s.classList.contains('active') ? 'active' : '-'));
    expect([...card.querySelectorAll('.scan-step')].map((s) => s.textContent)).toEqual([
      'Memória RAM',
      'Monitores',
      'Discos',
      'Placa de vídeo',
      'Windows',
      'Saúde do PC',
    ]);
    expect(steps()).toEqual(['active', '-', '-', '-', '-', '-']);
    await act(async () => vi.advanceTimersByTime(849));
    expect(steps()).toEqual(['active', '-', '-', '-', '-', '-']);
    await act(async () => vi.advanceTimersByTime(1));
    expect(steps()).toEqual(['done', 'active', '-', '-', '-', '-']);
    for (let i = 0; i < 12; i++) await act(async () => vi.advanceTimersByTime(850));
    expect(steps()).toEqual(['done', 'done', 'done', 'done', 'done', 'active']);
    expect(rescanButton()).toBeDisabled();

    await act(async () => scans[0]?.resolve(report([finding('a')])));
    expect(document.querySelector('.scanning-card')).toBeNull();
    expect(document.querySelector('.diag-summary-title')).toHaveTextContent('1 problema encontrado');
  });

  test('a report that arrives between two steps takes the card and its pending step away', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    renderWithProviders(<DiagnosticsPage />);
    for (const ms of [850, 850, 400]) await act(async () => vi.advanceTimersByTime(ms));
    expect(document.querySelectorAll('.scanning-card .scan-step.done')).toHaveLength(2);
    const pending = vi.getTimerCount();
    await act(async () => scans[0]?.resolve(report([])));
    expect(document.querySelector('.scanning-card')).toBeNull();
    expect(vi.getTimerCount()).toBe(pending - 1);
  });

  test('a first check-up that fails leaves nothing under the header but its toast', async () => {
    renderWithProviders(<DiagnosticsPage />);
    await settle();
    await act(async () => scans[0]?.reject('Não foi possível analisar o PC.'));
    await settle();
    expect(document.querySelector('.scanning-card')).toBeNull();
    expect(document.querySelector('.diag-summary')).toBeNull();
    expect(toasts()).toEqual(['error: Não foi possível analisar o PC.']);
    expect(rescanButton()).toBeEnabled();
  });

  test('"Analisar de novo" asks for a fresh check-up; the old report stays, "Atualizando…" until the new one', async () => {
    await show(report([finding('a'), finding('b')]));
    expect(screen.queryByText(/Atualizando…/)).toBeNull();
    fake.requests.length = 0;
    fireEvent.click(rescanButton());
    await settle();
    expect(fake.invocations()).toEqual([{ cmd: 'get_scan', args: { refresh: true } }]);
    expect(rescanButton()).toBeDisabled();
    expect(rescanButton().querySelector('svg')).toHaveClass('spin');
    expect(document.querySelector('.diag-summary-line')).toHaveTextContent(/Atualizando…$/);
    expect(document.querySelector('.diag-summary-title')).toHaveTextContent('2 problemas encontrados');
    await act(async () => scans[1]?.resolve(report([finding('a')])));
    expect(document.querySelector('.diag-summary-title')).toHaveTextContent('1 problema encontrado');
    expect(screen.queryByText(/Atualizando…/)).toBeNull();
    expect(rescanButton()).toBeEnabled();
  });
});

describe('fixes from the page', () => {
  const adminFinding = finding('fix:wu', {
    severity: 'critical',
    title: 'Windows Update desativado',
    fix: { kind: 'admin', target: 'wu', label: 'Reativar' },
  });

  test('the fix buttons: admin ones warn about the prompt; critical and refresh ones are primary', async () => {
    await show(
      report([
        adminFinding,
        finding('refresh', { severity: 'info', fix: { kind: 'refresh', target: '\\\\.\\DISPLAY1', label: 'Ativar 144 Hz' } }),
        finding('open', { severity: 'warning', fix: { kind: 'open', target: 'ms-settings:windowsupdate', label: 'Abrir' } }),
      ]),
    );
    const admin = screen.getByRole('button', { name: 'Reativar' });
    expect(admin).toHaveAttribute('title', 'O Windows vai pedir permissão de administrador');
    expect(admin).toHaveClass('btn-primary');
    expect(screen.getByRole('button', { name: 'Ativar 144 Hz' })).toHaveClass('btn-primary');
    expect(screen.getByRole('button', { name: 'Abrir' })).not.toHaveClass('btn-primary');
    expect(screen.getByRole('button', { name: 'Abrir' })).not.toHaveAttribute('title');
  });

  test('accepted: the button spins, the text is a toast, and the fresh report no longer has the finding', async () => {
    const answer = deferred<string>();
    fake.handle('run_fix', () => answer.promise);
    await show(report([adminFinding, finding('b')]));
    fireEvent.click(screen.getByRole('button', { name: 'Reativar' }));
    await settle();
    expect(screen.getByRole('button', { name: 'Reativar' })).toHaveAttribute('aria-busy', 'true');
    await act(async () => answer.resolve('Windows Update reativado.'));
    await settle();
    await act(async () => scans.at(-1)?.resolve(report([finding('b')])));
    await settle();
    expect(fake.invocations().map((i) => [i.cmd, i.args])).toContainEqual(['run_fix', { id: 'wu' }]);
    expect(toasts()).toEqual(['success: Windows Update reativado.']);
    expect(screen.queryByText('Windows Update desativado')).toBeNull();
    expect(document.querySelector('.diag-summary-title')).toHaveTextContent('1 problema encontrado');
  });

  test('declined at the prompt: the refusal is a toast and the finding stays', async () => {
    fake.handle('run_fix', () => {
      throw 'Permissão de administrador negada.';
    });
    await show(report([adminFinding]));
    fireEvent.click(screen.getByRole('button', { name: 'Reativar' }));
    await settle();
    expect(toasts()).toEqual(['error: Permissão de administrador negada.']);
    expect(screen.getByText('Windows Update desativado')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Reativar' })).toBeEnabled();
    expect(scans).toHaveLength(1);
  });
});
