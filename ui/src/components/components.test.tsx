import { fireEvent, render, screen } from '@testing-library/react';
import { Download } from 'lucide-react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../lib/bridge';
import { AbsentCarrier } from '../lib/bridge/carriers';
import { FakeCarrier } from '../lib/bridge/fake';
import { AppIcon, Button, Logo, ProgressBar, TitleBar, Toggle } from '.';

describe('Toggle', () => {
  test('is a labelled switch whose click passes the negated value', () => {
    const onChange = vi.fn();
    render(<Toggle value={true} onChange={onChange} label="Iniciar com o Windows" />);
    const sw = screen.getByRole('switch', { name: 'Iniciar com o Windows' });
    expect(sw).toBeChecked();
    fireEvent.click(sw);
    expect(onChange).toHaveBeenCalledWith(false);
  });

  test('while busy it shows a loader and takes no clicks', () => {
    const onChange = vi.fn();
    render(<Toggle value={false} onChange={onChange} busy label="x" />);
    const sw = screen.getByRole('switch');
    expect(sw).toBeDisabled();
    expect(sw.querySelector('.spin')).not.toBeNull();
    fireEvent.click(sw);
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('Button', () => {
  test('while loading it swaps its icon for a turning loader and is disabled', () => {
    const onClick = vi.fn();
    const { rerender } = render(
      <Button icon={Download} onClick={onClick}>
        Atualizar
      </Button>,
    );
    const button = screen.getByRole('button', { name: 'Atualizar' });
    expect(button.querySelector('.spin')).toBeNull();
    expect(button.querySelector('svg')).not.toBeNull();

    rerender(
      <Button icon={Download} onClick={onClick} loading>
        Atualizar
      </Button>,
    );
    expect(button).toBeDisabled();
    expect(button.querySelectorAll('svg')).toHaveLength(1);
    expect(button.querySelector('svg')).toHaveClass('spin');
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });
});

describe('ProgressBar', () => {
  test.each([
    [-20, '0%'],
    [46.2, '46.2%'],
    [150, '100%'],
    [Number.NaN, '0%'],
  ])('value %s fills %s', (value, width) => {
    render(<ProgressBar value={value} />);
    expect((document.querySelector('.progress-fill') as HTMLElement).style.width).toBe(width);
  });
});

describe('brand', () => {
  test('the automatic logo carries both wordmarks; "light" only the one for dark backgrounds', () => {
    const { container, rerender } = render(<Logo />);
    const imgs = () => [...container.querySelectorAll('img')];
    expect(imgs().map((i) => i.className)).toEqual(['logo-on-dark', 'logo-on-light']);
    expect(imgs().every((i) => i.alt === 'Quorvel' && i.draggable === false)).toBe(true);
    expect(imgs()[0]?.style.height).toBe('20px');

    rerender(<Logo tone="light" height={18} />);
    expect(imgs()).toHaveLength(1);
    expect(imgs()[0]?.getAttribute('src')).toContain('wordmark-on-dark');
  });

  test('the app icon is square with rounded corners and no alternative text', () => {
    const { container } = render(<AppIcon size={50} />);
    const img = container.querySelector('img') as HTMLImageElement;
    expect(img.alt).toBe('');
    expect(img.style.width).toBe('50px');
    expect(img.style.borderRadius).toBe('11px');
  });
});

describe('TitleBar', () => {
  let fake: FakeCarrier;
  beforeEach(() => {
    fake = new FakeCarrier();
    setBridge(fake);
  });

  test('its buttons minimize and close the window; the bar itself drags it', () => {
    render(<TitleBar />);
    fireEvent.click(screen.getByRole('button', { name: 'Minimizar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Fechar' }));
    fireEvent.mouseDown(document.querySelector('.titlebar-fill') as Element, { button: 0 });
    expect(fake.windowOps()).toEqual(['minimize', 'close', 'startDragging']);
  });

  test('pressing a button or the right mouse button does not drag', () => {
    render(<TitleBar />);
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Fechar' }), { button: 0 });
    fireEvent.mouseDown(document.querySelector('.titlebar-fill') as Element, { button: 2 });
    expect(fake.windowOps()).toEqual([]);
  });

  test('outside the desktop shell it shows no window buttons', () => {
    setBridge(new AbsentCarrier());
    render(<TitleBar />);
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.getAllByAltText('Quorvel').length).toBeGreaterThan(0);
  });
});
