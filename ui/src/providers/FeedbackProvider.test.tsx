import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { clearRecentErrors, recentErrors } from '../lib/errors';
import { FeedbackProvider, useFeedback, type Feedback } from './FeedbackProvider';

/** Renders the provider and hands back its value, as a component would see it. */
function renderFeedback() {
  const ref: { current: Feedback | null } = { current: null };
  function Grab() {
    ref.current = useFeedback();
    return null;
  }
  render(
    <FeedbackProvider>
      <Grab />
    </FeedbackProvider>,
  );
  const feedback = ref.current as Feedback | null;
  if (!feedback) throw new Error('no feedback');
  return feedback;
}

const shownMessages = () => [...document.querySelectorAll('.toast-message')].map((e) => e.textContent);

describe('toasts', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    clearRecentErrors();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test('a fifth toast pushes out the oldest', () => {
    const { toast } = renderFeedback();
    act(() => {
      for (let i = 1; i <= 5; i++) toast.info(`aviso ${i}`);
    });
    expect(shownMessages()).toEqual(['aviso 2', 'aviso 3', 'aviso 4', 'aviso 5']);
  });

  test.each([
    ['success', 4_500, false],
    ['info', 4_500, false],
    ['error', 7_000, false],
    ['success', 12_000, true],
    ['error', 12_000, true],
  ] as const)('a %s toast closes itself after %i ms (with action: %s)', (kind, lifetime, withAction) => {
    const { toast } = renderFeedback();
    act(() => toast[kind]('mensagem', withAction ? { label: 'Desfazer', onClick: () => {} } : undefined));
    act(() => vi.advanceTimersByTime(lifetime - 1));
    expect(shownMessages()).toEqual(['mensagem']);
    act(() => vi.advanceTimersByTime(1));
    expect(shownMessages()).toEqual([]);
  });

  test('each toast keeps its own lifetime when others come and go', () => {
    const { toast } = renderFeedback();
    act(() => toast.error('erro'));
    act(() => vi.advanceTimersByTime(4_000));
    act(() => toast.success('ok'));
    act(() => vi.advanceTimersByTime(3_000));
    expect(shownMessages()).toEqual(['ok']);
    act(() => vi.advanceTimersByTime(1_500));
    expect(shownMessages()).toEqual([]);
  });

  test('the action runs once and closes its toast; the close button closes too', () => {
    const { toast } = renderFeedback();
    const undo = vi.fn();
    act(() => {
      toast.success('Monitor agora em 144 Hz.', { label: 'Desfazer', onClick: undo });
      toast.info('outro');
    });
    fireEvent.click(screen.getByRole('button', { name: 'Desfazer' }));
    expect(undo).toHaveBeenCalledTimes(1);
    expect(shownMessages()).toEqual(['outro']);
    fireEvent.click(screen.getByRole('button', { name: 'Fechar aviso' }));
    expect(shownMessages()).toEqual([]);
  });

  test('an error toast is written to the recent errors; others are not', () => {
    vi.setSystemTime(new Date(2026, 0, 2, 9, 5, 1));
    const { toast } = renderFeedback();
    act(() => {
      toast.success('tudo certo');
      toast.error('Permissão de administrador negada.');
    });
    expect(recentErrors()).toBe('[09:05:01] Permissão de administrador negada.');
  });

  test('a message is shown as text, never as markup', () => {
    const { toast } = renderFeedback();
    act(() => toast.error('<b>Jogo</b> não encontrado.'));
    expect(shownMessages()).toEqual(['<b>Jogo</b> não encontrado.']);
    expect(document.querySelector('.toast b')).toBeNull();
  });

  test('the toast area is announced politely', () => {
    renderFeedback();
    expect(document.querySelector('.toasts')).toHaveAttribute('aria-live', 'polite');
  });
});

describe('the feedback value', () => {
  test('never changes, so effects that depend on it do not run again', () => {
    const seen = new Set<Feedback>();
    let bump: () => void = () => {};
    let notify: () => void = () => {};
    function Consumer() {
      const [n, setN] = useState(0);
      const feedback = useFeedback();
      seen.add(feedback);
      bump = () => setN(n + 1);
      notify = () => feedback.toast.info('x');
      return <span>{n}</span>;
    }
    render(
      <FeedbackProvider>
        <Consumer />
      </FeedbackProvider>,
    );
    act(() => bump());
    act(() => notify());
    act(() => bump());
    expect(shownMessages()).toEqual(['x']);
    expect(seen.size).toBe(1);
  });

  test('useFeedback outside its provider fails with its sentence', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useFeedback())).toThrow('useFeedback fora do FeedbackProvider');
  });
});

describe('confirm', () => {
  const dialog = () => screen.queryByRole('dialog');

  test('shows title, message and the two buttons, the confirm button focused at once', () => {
    const { confirm } = renderFeedback();
    act(() => void confirm({ title: 'Desfazer todas as otimizações?', message: 'As 3 mudanças…' }));
    expect(dialog()).toHaveAccessibleName('Desfazer todas as otimizações?');
    expect(screen.getByText('As 3 mudanças…')).toBeInTheDocument();
    const ok = screen.getByRole('button', { name: 'Confirmar' });
    expect(ok).toHaveFocus();
    expect(ok).toHaveClass('btn-primary');
    expect(screen.getByRole('button', { name: 'Cancelar' })).toBeInTheDocument();
  });

  test('a danger request draws its own label as a danger button', () => {
    const { confirm } = renderFeedback();
    act(() => void confirm({ title: 't', message: 'm', confirmLabel: 'Desfazer tudo', danger: true }));
    expect(screen.getByRole('button', { name: 'Desfazer tudo' })).toHaveClass('btn-danger');
  });

  test.each([
    ['the confirm button', () => fireEvent.click(screen.getByRole('button', { name: 'Confirmar' })), true],
    ['"Cancelar"', () => fireEvent.click(screen.getByRole('button', { name: 'Cancelar' })), false],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' }), false],
    ['a click on the backdrop', () => fireEvent.click(document.querySelector('.modal-backdrop') as Element), false],
  ])('%s gives its answer and closes the dialog', async (_name, act_, answer) => {
    const { confirm } = renderFeedback();
    let result: Promise<boolean> = Promise.resolve(!answer);
    act(() => {
      result = confirm({ title: 't', message: 'm' });
    });
    act(() => act_());
    await expect(result).resolves.toBe(answer);
    expect(dialog()).toBeNull();
  });

  test('a click inside the dialog does not close it', () => {
    const { confirm } = renderFeedback();
    act(() => void confirm({ title: 't', message: 'Uma mensagem' }));
    fireEvent.click(screen.getByText('Uma mensagem'));
    expect(dialog()).not.toBeNull();
  });

  test('a press inside the dialog released over the backdrop does not close it', async () => {
    const { confirm } = renderFeedback();
    let result: Promise<boolean> = Promise.resolve(true);
    act(() => {
      result = confirm({ title: 't', message: 'Uma mensagem' });
    });
    const backdrop = document.querySelector('.modal-backdrop') as Element;
    // Selecting the message and letting go outside: the browser clicks the common ancestor.
    fireEvent.mouseDown(screen.getByText('Uma mensagem'));
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    expect(dialog()).not.toBeNull();

    fireEvent.mouseDown(backdrop);
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    await expect(result).resolves.toBe(false);
    expect(dialog()).toBeNull();
  });

  test('a second request replaces the open dialog and answers the first "no"', async () => {
    const { confirm } = renderFeedback();
    let first: Promise<boolean> = Promise.resolve(true);
    let second: Promise<boolean> = Promise.resolve(false);
    act(() => {
      first = confirm({ title: 'primeiro', message: 'm' });
    });
    act(() => {
      second = confirm({ title: 'segundo', message: 'm' });
    });
    await expect(first).resolves.toBe(false);
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(dialog()).toHaveAccessibleName('segundo');
    expect(screen.getByRole('button', { name: 'Confirmar' })).toHaveFocus();
    fireEvent.click(screen.getByRole('button', { name: 'Confirmar' }));
    await expect(second).resolves.toBe(true);
  });
});
