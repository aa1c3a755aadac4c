import { render, screen } from '@testing-library/react';
import { Cpu } from 'lucide-react';
import { describe, expect, test } from 'vitest';
import { MeterTile, RingGauge, ringGeometry, sparklinePaths } from './gauges';

describe('RingGauge', () => {
  test.each([
    ['half', 50, 64, 7, 50],
    ['over 100 is a full ring', 150, 64, 7, 100],
    ['below 0 is empty', -5, 64, 7, 0],
    ['none is empty', null, 128, 10, 0],
  ])('%s', (_name, value, size, thickness, shown) => {
    const g = ringGeometry(value, size, thickness);
    expect(g.radius).toBe((size - thickness) / 2);
    expect(g.circumference).toBeCloseTo(2 * Math.PI * g.radius);
    expect(g.shown).toBe(shown);
    expect(g.dashOffset).toBeCloseTo(g.circumference * (1 - shown / 100));
  });

  test('150 draws the whole arc and reads "100%"', () => {
    const { container } = render(<RingGauge value={150} />);
    expect(screen.getByRole('img')).toHaveAccessibleName('100%');
    const arc = container.querySelector('.ring-value') as SVGCircleElement;
    expect(Number(arc.getAttribute('stroke-dashoffset'))).toBeCloseTo(0);
    expect(arc.getAttribute('transform')).toBe('rotate(-90 32 32)');
  });

  test('none draws only the track', () => {
    const { container } = render(<RingGauge value={null} size={128} thickness={10} gradient />);
    expect(screen.getByRole('img')).toHaveAccessibleName('0%');
    expect(container.querySelectorAll('circle')).toHaveLength(1);
    expect(container.querySelector('.ring-track')).not.toBeNull();
  });

  test('with a gradient the arc is painted with it and animates', () => {
    const { container } = render(
      <RingGauge value={87.4} gradient>
        <b>87</b>
      </RingGauge>,
    );
    const arc = container.querySelector('.ring-value') as SVGCircleElement;
    const id = container.querySelector('linearGradient')?.id;
    expect(arc.style.stroke).toBe(`url(#${id})`);
    expect(arc).toHaveClass('ring-animated');
    expect(screen.getByRole('img')).toHaveAccessibleName('87%');
    expect(container.querySelector('.ring-center')).toHaveTextContent('87');
  });
});

describe('sparklinePaths', () => {
  test('one value draws nothing', () => {
    expect(sparklinePaths([40])).toBeNull();
    expect(sparklinePaths([])).toBeNull();
  });

  test('two values sit at the right edge, one step apart', () => {
    const paths = sparklinePaths([0, 100], 60);
    const step = 300 / 59;
    expect(paths?.line).toBe(`M${(300 - step).toFixed(1)} 52.0 L300.0 4.0`);
    expect(paths?.area).toBe(`M${(300 - step).toFixed(1)} 52.0 L300.0 4.0 L300 56 L${(300 - step).toFixed(1)} 56 Z`);
  });

  test('a missing value is drawn at 0 %, and only the last points are kept', () => {
    const paths = sparklinePaths([90, 90, null, 50], 3);
    expect(paths?.line).toBe('M0.0 8.8 L150.0 52.0 L300.0 28.0');
  });
});

describe('MeterTile', () => {
  const tile = (over: Partial<Parameters<typeof MeterTile>[0]> = {}) =>
    render(
      <MeterTile
        label="Processador"
        icon={Cpu}
        value={42.6}
        detail="4,15 GHz"
        color="var(--cpu)"
        history={[10, 20]}
        temp={null}
        {...over}
      />,
    );

  test('the value rounded with its unit, the detail and the sparkline', () => {
    const { container } = tile();
    expect(container.querySelector('.meter-value')).toHaveTextContent('43%');
    expect(screen.getByText('4,15 GHz')).toBeInTheDocument();
    expect(container.querySelectorAll('.sparkline path')).toHaveLength(2);
  });

  test('no value shows a dash; no temperature shows no thermometer', () => {
    const { container } = tile({ value: null });
    expect(container.querySelector('.meter-value')).toHaveTextContent('—');
    expect(container.querySelector('.meter-temp')).toBeNull();
  });

  test.each([
    [84.6, '85°C', false],
    [85, '85°C', true],
    [47.2, '47°C', false],
  ])('%s °C reads %s (red: %s)', (temp, text, hot) => {
    const { container } = tile({ temp });
    const shown = container.querySelector('.meter-temp');
    expect(shown).toHaveTextContent(text);
    expect(shown?.classList.contains('hot')).toBe(hot);
  });
});
