import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, test } from 'vitest';
import { setAccountBackend } from '../lib/account/backend';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import { clearRecentErrors, logError } from '../lib/errors';
import type { ReportCategory } from '../lib/report';
import { useReport } from '../providers/ReportProvider';
import { FakeAccountBackend } from '../testing/account';
import { systemInfo } from '../testing/fixtures';
import { renderWithProviders, toasts } from '../testing/render';

let fake: FakeCarrier;
let account: FakeAccountBackend;
let open: (category?: ReportCategory) => void;

function Opener() {
  open = useReport().open;
  return null;
}

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => null)
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => null)
    .handle('list_game_drift', () => [])
    .handle('read_crash_log', () => '');
  account = new FakeAccountBackend();
  setAccountBackend(account);
  clearRecentErrors();
});

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => {});
};

async function openForm(category?: ReportCategory) {
  renderWithProviders(<Opener />);
  await settle();
  act(() => open(category));
  return screen.findByRole('dialog', { name: 'Relatar um problema' });
}

const message = () => screen.getByRole('textbox', { name: 'Mensagem' });
const send = () => screen.getByRole('button', { name: 'Enviar' });

describe('the problem report', () => {
  test('the form: the e-mail the answer goes to, the categories, the hint of the one selected', async () => {
    const dialog = await openForm('jogo');
    expect(dialog.textContent).toContain(
      'A gente lê todos os relatos e responde em ana@example.com. Quanto mais detalhes, mais rápido resolvemos.',
    );
    const group = within(dialog).getByRole('radiogroup', { name: 'Tipo' });
    expect(within(group).getAllByRole('radio').map((r) => r.textContent)).toEqual(['Erro no app', 'Jogo', 'Sugestão', 'Outro']);
    expect(within(group).getByRole('radio', { name: 'Jogo' })).toHaveAttribute('aria-checked', 'true');
    expect(message()).toHaveAttribute('placeholder', 'Qual jogo? O que não funcionou (otimização, Prova Real, Sessão de Jogo)?');
    expect(message()).toHaveFocus();
    expect(message()).toHaveAttribute('maxLength', '4000');
    fireEvent.click(within(group).getByRole('radio', { name: 'Sugestão' }));
    expect(message()).toHaveAttribute('placeholder', 'O que faria o Quorvel ser mais útil para você?');
  });

  test.each([
    ['four characters', '  abcd  ', false],
    ['five characters', '  abcde ', true],
  ])('a message of %s (spaces around do not count)', async (_case, text, enabled) => {
    await openForm();
    fireEvent.change(message(), { target: { value: text } });
    expect(send()).toHaveProperty('disabled', !enabled);
  });

  test('sent with the PC, the recent errors and the crash log, the user folder masked', async () => {
    fake.handle('read_crash_log', () => 'queda em C:\\Users\\Joao Silva\\AppData\\quorvel.exe');
    logError('falhou ao abrir D:/Users/maria/jogo.cfg');
    await openForm();
    fireEvent.change(message(), { target: { value: '  O painel não abre.  ' } });
    fireEvent.click(send());
    await settle();
    const [report] = account.reports;
    expect(report).toMatchObject({ category: 'bug', message: 'O painel não abre.', app_version: '0.9.1' });
    expect(report?.system).toMatchObject({ windows: 'Windows 11 Pro 22631', nucleos: '6/12', tela_do_app: 'dashboard', notebook: false });
    expect(report?.logs).toMatch(/^Erros recentes:\n\[\d\d:\d\d:\d\d\] falhou ao abrir D:\/Users\/<usuario>\/jogo\.cfg\n\nQuedas do app:\nqueda em C:\\Users\\<usuario> Silva\\AppData\\quorvel\.exe$/);
    expect(toasts()).toEqual([
      'success: Recebemos seu relato. Obrigado! Se precisarmos de mais detalhes, respondemos no seu e-mail.',
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('with the box unticked, neither the PC nor the logs go, even when there are errors', async () => {
    logError('falhou');
    await openForm();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Enviar informações do PC e o registro de erros (ajuda muito)' }));
    expect(screen.queryByRole('button', { name: 'Ver o que vai junto' })).toBeNull();
    fireEvent.change(message(), { target: { value: 'Uma ideia boa.' } });
    fireEvent.click(send());
    await settle();
    expect(account.reports[0]).toMatchObject({ system: null, logs: null });
  });

  test('a crash log without recent errors: the logs start with the crashes; the preview shows what goes', async () => {
    fake.handle('read_crash_log', () => 'queda');
    await openForm();
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Ver o que vai junto' }));
    const preview = document.querySelector('.report-preview')?.textContent ?? '';
    expect(preview).toMatch(/^\{\n {2}"windows": "Windows 11 Pro 22631",\n/);
    expect(preview.endsWith('\n\nQuedas do app:\nqueda')).toBe(true);
    expect(screen.getByRole('button', { name: 'Esconder' })).toBeInTheDocument();
    fireEvent.change(message(), { target: { value: 'Fechou sozinho.' } });
    fireEvent.click(send());
    await settle();
    expect(account.reports[0]?.logs).toBe('Quedas do app:\nqueda');
  });

  test('without the version and the crash log the report still goes, with "?" as the version', async () => {
    fake.handle('read_crash_log', () => {
      throw 'falhou';
    });
    fake.version = undefined as unknown as string;
    await openForm();
    fireEvent.click(screen.getByRole('button', { name: 'Ver o que vai junto' }));
    expect(document.querySelector('.report-preview')?.textContent?.endsWith('\n\nNenhum erro registrado.')).toBe(true);
    fireEvent.change(message(), { target: { value: 'Mensagem longa.' } });
    fireEvent.click(send());
    await settle();
    expect(account.reports[0]).toMatchObject({ app_version: '?', logs: null });
  });

  test('a refused report is an error toast; the form stays with what was typed', async () => {
    account.fail('sendReport', 'Você já enviou 5 relatos na última hora.');
    await openForm();
    fireEvent.change(message(), { target: { value: 'Mais um relato.' } });
    fireEvent.click(send());
    await settle();
    expect(toasts()).toEqual(['error: Você já enviou 5 relatos na última hora.']);
    expect(message()).toHaveValue('Mais um relato.');
    expect(send()).toBeEnabled();
  });

  test('the sidebar entry opens the form with the default category; "Cancelar" closes it', async () => {
    const { ReportButton } = await import('../app/ReportButton');
    renderWithProviders(<ReportButton />);
    fireEvent.click(screen.getByRole('button', { name: 'Relatar problema' }));
    const dialog = await screen.findByRole('dialog', { name: 'Relatar um problema' });
    expect(within(dialog).getByRole('radio', { name: 'Erro no app' })).toHaveAttribute('aria-checked', 'true');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
