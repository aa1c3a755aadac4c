import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import type { ActiveSession, SessionSummary, Settings } from '../../lib/types';
import { FeedbackProvider } from '../../providers/FeedbackProvider';
import { deferred, settings as settingsOf, summary } from '../../testing/fixtures';
import { toasts } from '../../testing/render';
import { wire } from '../../testing/wire';
import { FreezeListPicker } from './FreezeListPicker';
import { GameSessionCard } from './GameSessionCard';

let fake: FakeCarrier;
let stored: Settings;
let session: ActiveSession | null;
let sessions: SessionSummary[];

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  stored = settingsOf();
  session = null;
  sessions = [];
  fake
    .handle('get_settings', () => stored)
    .handle('update_settings', ({ settings }) => {
      stored = settings as Settings;
      return stored;
    })
    .handle('get_session', () => session)
    .handle('list_sessions', () => sessions)
    .handle('list_freeze_candidates', () => [
      { name: 'OneDrive.exe', memory: 96 * 1024 ** 2, running: true },
      { name: 'Spotify.exe', memory: 0, running: false },
      { name: 'chrome.exe', memory: 1.5 * 1024 ** 3, running: true },
    ]);
});
afterEach(() => {
  vi.useRealTimers();
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};
async function show() {
  render(
    <FeedbackProvider>
      <GameSessionCard />
    </FeedbackProvider>,
  );
  await settle();
}
const master = () => screen.getByRole('switch', { name: 'Sessão de Jogo automática' });
const option = (title: string) => screen.getByRole('switch', { name: title });
const updates = () => fake.invocations().filter((i) => i.cmd === 'update_settings').map((i) => i.args.settings as Settings);

describe('the head and the options', () => {
  test('until the settings arrive the switch is disabled and nothing is shown', async () => {
    fake.handle('get_settings', () => new Promise(() => {}));
    await show();
    expect(master()).toBeDisabled();
    expect(screen.queryByRole('switch', { name: 'Modo Partida no Wi-Fi' })).toBeNull();
  });

  test('a failed read leaves the switch disabled, with the sentence as a toast', async () => {
    fake.handle('get_settings', () => {
      throw 'Não foi possível ler as configurações.';
    });
    await show();
    expect(master()).toBeDisabled();
    expect(toasts()).toEqual(['error: Não foi possível ler as configurações.']);
  });

  test('with autoBoost off: the card is plain and the options and history hidden', async () => {
    stored = settingsOf({ autoBoost: false });
    sessions = [summary()];
    await show();
    expect(master()).toHaveAttribute('aria-checked', 'false');
    expect(document.querySelector('.session-card')).not.toHaveClass('on');
    expect(screen.queryAllByRole('switch')).toHaveLength(1);
    expect(screen.queryByText('Últimas sessões')).toBeNull();
  });

  test('with autoBoost on: five options, trim disabled while freezing is off', async () => {
    stored = settingsOf({ sessionFreeze: false, sessionTrim: true });
    await show();
    expect(document.querySelector('.session-card')).toHaveClass('on');
    expect(screen.getAllByRole('switch').slice(1).map((s) => s.getAttribute('aria-label'))).toEqual([
      'Modo Eficiência nos apps de fundo',
      'Congelar apps em segundo plano',
      'Liberar a RAM dos apps congelados',
      'Plano de desempenho só durante o jogo',
      'Modo Partida no Wi-Fi',
    ]);
    expect(option('Liberar a RAM dos apps congelados')).toBeDisabled();
    expect(option('Liberar a RAM dos apps congelados')).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByRole('button', { name: 'Escolher apps' })).toBeInTheDocument();
  });

  test('a change sends the whole record with the key laid over it, and the answer replaces the copy', async () => {
    await show();
    fireEvent.click(option('Modo Partida no Wi-Fi'));
    await settle();
    expect(updates()).toEqual([{ ...settingsOf(), sessionWifi: true }]);
    expect(option('Modo Partida no Wi-Fi')).toHaveAttribute('aria-checked', 'true');
  });

  test('two quick changes both land: the second goes after the first, over its answer', async () => {
    const first = deferred<void>();
    let calls = 0;
    fake.handle('update_settings', async ({ settings }) => {
      if (++calls === 1) await first.promise;
      stored = settings as Settings;
      return stored;
    });
    await show();
    fireEvent.click(option('Modo Partida no Wi-Fi'));
    fireEvent.click(option('Plano de desempenho só durante o jogo'));
    await settle();
    // The master switch spins while updates run; both changes already show.
    expect(master()).toHaveAttribute('aria-busy', 'true');
    expect(option('Plano de desempenho só durante o jogo')).toHaveAttribute('aria-checked', 'true');
    expect(updates()).toHaveLength(1);
    await act(async () => first.resolve());
    await settle();
    expect(updates()).toEqual([
      { ...settingsOf(), sessionWifi: true },
      { ...settingsOf(), sessionWifi: true, sessionPower: true },
    ]);
    expect(stored).toMatchObject({ sessionWifi: true, sessionPower: true });
    expect(master()).not.toHaveAttribute('aria-busy');
  });

  test('a refused change is an error toast and the copy stays as it was; the next change still goes', async () => {
    let refuse = true;
    fake.handle('update_settings', ({ settings }) => {
      if (refuse) throw 'Não foi possível salvar o estado: Disco cheio. (112)';
      stored = settings as Settings;
      return stored;
    });
    await show();
    fireEvent.click(option('Modo Partida no Wi-Fi'));
    await settle();
    expect(option('Modo Partida no Wi-Fi')).toHaveAttribute('aria-checked', 'false');
    expect(toasts()).toEqual(['error: Não foi possível salvar o estado: Disco cheio. (112)']);
    refuse = false;
    fireEvent.click(option('Modo Eficiência nos apps de fundo'));
    await settle();
    expect(stored).toMatchObject({ sessionWifi: false, sessionEfficiency: false });
  });
});

describe('the live line and the history', () => {
  test('a running session: game, time, frozen apps and efficiency (the session fixture)', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    session = wire<ActiveSession>('get_session');
    vi.setSystemTime((session.startedAt + 3_570) * 1000);
    await show();
    expect(screen.getByRole('status')).toHaveTextContent(
      'Counter-Strike 2 em sessão há 1h 0min · congelados: OneDrive.exe, ms-teams.exe · 13 apps no Modo Eficiência',
    );
  });

  test('a session with nothing frozen or slowed says only the time', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    session = { game: 'Dota 2', startedAt: 1_000, frozen: [], efficiency: 0, wifiMatch: false };
    vi.setSystemTime(1_029_000);
    await show();
    expect(screen.getByRole('status')).toHaveTextContent(/^Dota 2 em sessão há 0 min$/);
  });

  test('the poll picks a session up within 5 s', async () => {
    vi.useFakeTimers();
    await show();
    expect(screen.queryByRole('status')).toBeNull();
    session = { game: 'Dota 2', startedAt: Math.floor(Date.now() / 1000), frozen: [], efficiency: 0, wifiMatch: false };
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(screen.getByRole('status')).toHaveTextContent('Dota 2 em sessão há 0 min');
  });

  test('the five newest summaries with their figures; "—" without frame statistics', async () => {
    sessions = [
      ...wire<SessionSummary[]>('list_sessions'),
      summary({ game: 'Dota 2', durationSecs: 3_540, avgCpu: 33.4, avgGpu: null, peakRam: 70.6, fps: null }),
      ...Array.from({ length: 4 }, (_, i) => summary({ game: `Jogo ${i}` })),
    ];
    await show();
    const rows = [...document.querySelectorAll('.session-row')] as HTMLElement[];
    expect(screen.getByText('Últimas sessões')).toBeInTheDocument();
    expect(rows.map((r) => r.querySelector('b')?.textContent)).toEqual([
      'Counter-Strike 2',
      'Dota 2',
      'Jogo 0',
      'Jogo 1',
      'Jogo 2',
    ]);
    expect(rows[0]).toHaveTextContent('1 min');
    expect(rows[0]).toHaveTextContent('CPU 14%');
    expect(rows[0]).toHaveTextContent('GPU 10%');
    expect(rows[0]).toHaveTextContent('RAM máx. 67%');
    expect(within(rows[0]!).getByTitle('FPS médio medido pela Prova Real')).toHaveTextContent('140 FPS');
    expect(rows[1]).toHaveTextContent('59 min');
    expect(within(rows[1]!).getByTitle('Uso médio da placa de vídeo')).toHaveTextContent('GPU —');
    expect(within(rows[1]!).getByTitle('FPS médio medido pela Prova Real')).toHaveTextContent('—');
    expect(rows[0]).toHaveTextContent(/\d\d\/\d\d\/\d{4} \d\d:\d\d/);
  });
});

describe('the freeze list', () => {
  const open = async (label: RegExp | string) => {
    fireEvent.click(screen.getByRole('button', { name: label }));
    await settle();
    return screen.getByRole('dialog');
  };

  test('saving one checked app turns freezing on', async () => {
    stored = settingsOf({ sessionFreeze: false, freezeList: [] });
    await show();
    const dialog = await open('Escolher apps');
    fireEvent.click(within(dialog).getByLabelText(/OneDrive\.exe/));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Salvar (1)' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(updates().at(-1)).toMatchObject({ freezeList: ['OneDrive.exe'], sessionFreeze: true });
    expect(screen.getByRole('button', { name: '1 apps escolhidos · alterar' })).toBeInTheDocument();
  });

  test('saving none leaves freezing as it was', async () => {
    stored = settingsOf({ sessionFreeze: false, freezeList: ['onedrive.exe'] });
    await show();
    const dialog = await open(/1 apps escolhidos/);
    fireEvent.click(within(dialog).getByLabelText(/OneDrive\.exe/));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Salvar (0)' }));
    await settle();
    expect(updates().at(-1)).toMatchObject({ freezeList: [], sessionFreeze: false });
  });
});

describe('FreezeListPicker', () => {
  const picker = async (selected: string[], onSave = vi.fn(), onClose = vi.fn()) => {
    render(<FreezeListPicker selected={selected} onSave={onSave} onClose={onClose} />);
    await settle();
    return { onSave, onClose };
  };

  test('a row per candidate: the stored names checked whatever their case, memory or "fechado agora"', async () => {
    const { onSave } = await picker(['SPOTIFY.EXE', 'chrome.exe']);
    const rows = [...document.querySelectorAll('.freeze-row')] as HTMLElement[];
    expect(rows.map((r) => r.textContent)).toEqual(['OOneDrive.exe96,0 MB', 'SSpotify.exefechado agora', 'cchrome.exe1,5 GB']);
    expect(rows.map((r) => (r.querySelector('input') as HTMLInputElement).checked)).toEqual([false, true, true]);
    fireEvent.click(screen.getByLabelText(/OneDrive/));
    fireEvent.click(screen.getByLabelText(/chrome/));
    fireEvent.click(screen.getByRole('button', { name: 'Salvar (2)' }));
    // As the candidates spell them, in candidate order.
    expect(onSave).toHaveBeenCalledWith(['OneDrive.exe', 'Spotify.exe']);
  });

  test('while the list loads it says so, and "Salvar" waits', async () => {
    fake.handle('list_freeze_candidates', () => new Promise(() => {}));
    await picker(['onedrive.exe']);
    expect(screen.getByText('Carregando apps abertos…')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Salvar (1)' })).toBeDisabled();
  });

  test('a list that could not be read shows nothing and cannot wipe the stored list', async () => {
    fake.handle('list_freeze_candidates', () => {
      throw 'Falha interna: snapshot.';
    });
    const { onSave } = await picker(['onedrive.exe', 'spotify.exe']);
    expect(document.querySelectorAll('.freeze-row')).toHaveLength(0);
    const save = screen.getByRole('button', { name: 'Salvar (2)' });
    expect(save).toBeDisabled();
    fireEvent.click(save);
    expect(onSave).not.toHaveBeenCalled();
  });

  test('"Cancelar" closes without saving', async () => {
    const { onSave, onClose } = await picker([]);
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    expect(onClose).toHaveBeenCalled();
    expect(onSave).not.toHaveBeenCalled();
  });
});
