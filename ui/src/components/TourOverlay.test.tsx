import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { App } from '../app/App';
import { setBridge } from '../lib/bridge';
import { FakeCarrier } from '../lib/bridge/fake';
import { cardPlace, highlightRect, tourSteps } from '../lib/tour';
import { TOUR_KEY, useTour } from '../providers/TourProvider';
import { sample, systemInfo } from '../testing/fixtures';

let fake: FakeCarrier;

beforeEach(() => {
  fake = new FakeCarrier();
  setBridge(fake);
  fake
    .handle('get_system_info', () => systemInfo())
    .handle('get_metrics', () => sample())
    .handle('list_tweaks', () => [])
    .handle('get_scan', () => null)
    .handle('list_game_drift', () => []);
  localStorage.removeItem(TOUR_KEY);
});

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => {});
};
const tour = () => screen.findByRole('dialog', { name: /^Tutorial: / });
const key = (k: string) => fireEvent.keyDown(window, { key: k });

async function boot() {
  render(<App />);
  await waitFor(() => expect(document.querySelector('.sidebar')).not.toBeNull());
  await settle();
}

describe('the guided tour', () => {
  test('shown after the first sign-in; steps through the sidebar with the keys; Enter on the last finishes it', async () => {
    await boot();
    let dialog = await tour();
    expect(dialog).toHaveAccessibleName('Tutorial: Bem-vindo ao Quorvel');
    expect(within(dialog).getByText('1 de 9')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Pular' })).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Mostrar' })).toBeInTheDocument();
    expect(document.querySelector('.tour-card.centered')).not.toBeNull();

    key('ArrowLeft');
    expect(await tour()).toHaveAccessibleName('Tutorial: Bem-vindo ao Quorvel');
    key('ArrowRight');
    dialog = await tour();
    expect(dialog).toHaveAccessibleName('Tutorial: Início');
    expect(document.querySelector('.tour-spot')).not.toBeNull();
    key('Enter');
    expect(await tour()).toHaveAccessibleName('Tutorial: Diagnóstico');
    await settle();
    expect(window.location.hash).toBe('#diagnostics');
    key('ArrowLeft');
    expect(await tour()).toHaveAccessibleName('Tutorial: Início');
    for (let i = 2; i < tourSteps.length; i++) key('ArrowRight');
    dialog = await tour();
    expect(dialog).toHaveAccessibleName('Tutorial: Configurações');
    expect(within(dialog).getByText('9 de 9')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Começar' })).toBeInTheDocument();
    await settle();
    expect(window.location.hash).toBe('#settings');
    key('Enter');
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(localStorage.getItem(TOUR_KEY)).toBe('1');
  });

  test('Escape on any step finishes it for good', async () => {
    await boot();
    await tour();
    key('ArrowRight');
    key('ArrowRight');
    key('Escape');
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(localStorage.getItem(TOUR_KEY)).toBe('1');
  });

  test('"Pular tutorial" finishes it; a step whose element is missing centres its card', async () => {
    await boot();
    const dialog = await tour();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Mostrar' }));
    await tour();
    document.querySelector('[data-tour="diagnostics"]')?.removeAttribute('data-tour');
    fireEvent.click(screen.getByRole('button', { name: /Avançar/ }));
    expect(await tour()).toHaveAccessibleName('Tutorial: Diagnóstico');
    expect(document.querySelector('.tour-spot')).toBeNull();
    expect(document.querySelector('.tour-card.centered')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Pular tutorial' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(localStorage.getItem(TOUR_KEY)).toBe('1');
  });

  test('not shown once seen; restarting shows it again from the start, and finishing stores it again', async () => {
    localStorage.setItem(TOUR_KEY, '1');
    let restart = () => {};
    function Restarter() {
      restart = useTour().restart;
      return null;
    }
    const { TourProvider } = await import('../providers/TourProvider');
    render(
      <TourProvider>
        <Restarter />
      </TourProvider>,
    );
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => restart());
    expect(await tour()).toHaveAccessibleName('Tutorial: Bem-vindo ao Quorvel');
    localStorage.removeItem(TOUR_KEY);
    key('Escape');
    await settle();
    expect(localStorage.getItem(TOUR_KEY)).toBe('1');
  });

  test('a storage that cannot be read counts as seen: no tour', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('O armazenamento não pode ser lido.', 'SecurityError');
    });
    const { TourProvider } = await import('../providers/TourProvider');
    render(
      <TourProvider>
        <p>página</p>
      </TourProvider>,
    );
    await settle();
    expect(screen.getByText('página')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('where the card stands', () => {
  test('the highlight grows the element by 4 px on every side', () => {
    expect(highlightRect({ left: 10, top: 100, width: 196, height: 36 })).toEqual({ left: 6, top: 96, width: 204, height: 44 });
  });

  test.each([
    ['beside the middle of the element', { left: 6, top: 300, width: 204, height: 44 }, 800, { left: 228, top: 232 }],
    ['never above 52 px', { left: 6, top: 60, width: 204, height: 44 }, 800, { left: 228, top: 52 }],
    ['never lower than 230 px above the bottom', { left: 6, top: 640, width: 204, height: 44 }, 700, { left: 228, top: 470 }],
  ])('%s', (_case, rect, height, place) => {
    expect(cardPlace(rect, height)).toEqual(place);
  });
});
