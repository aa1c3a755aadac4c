import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setBridge } from '../../lib/bridge';
import { FakeCarrier } from '../../lib/bridge/fake';
import { LoginBackground, MIN_FRAME_MS } from './LoginBackground';
import { glowAlpha, LoginPainter, regions } from './loginPainter';

// jsdom draws nothing: a 2D context that records what it is asked, and a Path2D that takes
// what the painter gives it. That the pixels come out as the whole frame would make them is
// the browser test's (tests/browser/login-background.test.mjs).
class FakePath {
  moveTo() {}
  lineTo() {}
  rect() {}
}

interface Paint {
  clips: number;
  glows: number;
}

function fakeContext() {
  const canvas = { width: 0, height: 0 };
  const paints: Paint[] = [];
  let current: Paint = { clips: 0, glows: 0 };
  const gradient = () => ({ addColorStop() {} });
  const ctx = {
    canvas,
    paints,
    /** Ends the paint the painter just made (the painter makes one per frame). */
    endPaint() {
      paints.push(current);
      current = { clips: 0, glows: 0 };
    },
    save() {},
    restore() {},
    setTransform() {},
    beginPath() {},
    rect() {},
    clip() {
      current.clips++;
    },
    clearRect() {},
    fillRect() {},
    stroke() {},
    arc() {},
    fill() {},
    createLinearGradient: gradient,
    createRadialGradient() {
      current.glows++;
      return gradient();
    },
    lineCap: '',
    lineJoin: '',
    lineWidth: 1,
    globalAlpha: 1,
    fillStyle: '' as unknown,
    strokeStyle: '' as unknown,
  };
  return ctx;
}

/** A seeded stream of numbers in [0, 1), the same on every run. */
function seeded(seed: number) {
  let s = seed;
  return () => {
    s = (s * 1664525 + 1013904223) % 4294967296;
    return s / 4294967296;
  };
}

describe('LoginPainter', () => {
  beforeEach(() => vi.stubGlobal('Path2D', FakePath));
  afterEach(() => vi.unstubAllGlobals());

  test('paints the whole frame only when the glow the canvas keeps changes, else only where something moved', () => {
    const ctx = fakeContext();
    const random = seeded(3);
    const painter = new LoginPainter(ctx as unknown as CanvasRenderingContext2D, random);
    painter.resize(1080, 700, 1);
    ctx.endPaint();
    expect(ctx.paints[0]).toEqual({ clips: 0, glows: 1 });
    let wholes = 0;
    for (let frame = 0; frame < 300; frame++) {
      const before = Math.round(glowAlpha(painter.t) * 255);
      painter.frame(frame % 50 === 0 ? 0.05 : 1 / 30, random);
      ctx.endPaint();
      const whole = Math.round(glowAlpha(painter.t) * 255) !== before;
      const paint = ctx.paints.at(-1)!;
      expect(paint.clips === 0, `frame ${frame}`).toBe(whole);
      expect(paint.glows).toBe(1);
      if (whole) wholes++;
    }
    // 10 s of the glow's slow swing: a few whole frames, most frames partial.
    expect(wholes).toBeGreaterThan(10);
    expect(wholes).toBeLessThan(60);
  });

  test('a new size paints the whole frame again', () => {
    const ctx = fakeContext();
    const painter = new LoginPainter(ctx as unknown as CanvasRenderingContext2D, seeded(5));
    painter.resize(1080, 700, 2);
    ctx.endPaint();
    expect(ctx.canvas).toEqual({ width: 2160, height: 1400 });
    painter.frame(0);
    ctx.endPaint();
    expect(ctx.paints.at(-1)?.clips).toBeGreaterThan(0);
    painter.resize(960, 640, 1.25);
    ctx.endPaint();
    expect(ctx.canvas).toEqual({ width: 1200, height: 800 });
    expect(ctx.paints.at(-1)?.clips).toBe(0);
  });
});

describe('regions', () => {
  const band = { x: 0, y: 500, w: 1080, h: 200 };
  test.each([
    ['a box apart stays apart', [{ x: 10, y: 10, w: 6, h: 6 }], band, [{ x: 10, y: 10, w: 6, h: 6 }]],
    ['a box inside the band goes into it', [{ x: 10, y: 600, w: 6, h: 6 }], band, []],
    [
      'a box across the band edge grows the band over its rows',
      [{ x: 10, y: 496, w: 6, h: 6 }],
      { x: 0, y: 496, w: 1080, h: 204 },
      [],
    ],
    [
      'touching boxes join',
      [
        { x: 10, y: 10, w: 6, h: 6 },
        { x: 14, y: 12, w: 6, h: 6 },
      ],
      band,
      [{ x: 10, y: 10, w: 10, h: 8 }],
    ],
    [
      'a box grown by another that reaches the band goes into it too',
      [
        { x: 10, y: 480, w: 6, h: 6 },
        { x: 12, y: 484, w: 6, h: 18 },
      ],
      { x: 0, y: 480, w: 1080, h: 220 },
      [],
    ],
    [
      'a chain joins whatever order it comes in',
      [
        { x: 10, y: 10, w: 6, h: 6 },
        { x: 30, y: 10, w: 6, h: 6 },
        { x: 14, y: 10, w: 18, h: 6 },
      ],
      band,
      [{ x: 10, y: 10, w: 26, h: 6 }],
    ],
  ])('%s', (_name, marks, grown, boxes) => {
    expect(regions(band, marks)).toEqual({ band: grown, boxes });
  });
});

describe('LoginBackground', () => {
  let fake: FakeCarrier;
  let queued: Map<number, FrameRequestCallback>;
  let next = 1;
  let ctx: ReturnType<typeof fakeContext>;

  /** Runs the frame callbacks waiting now, at `now` ms. */
  const runFrame = (now: number) =>
    act(() => {
      const waiting = [...queued.values()];
      queued.clear();
      for (const callback of waiting) callback(now);
    });
  // One glow gradient per frame painted.
  let painted = 0;
  const paints = () => painted;

  beforeEach(() => {
    fake = new FakeCarrier();
    setBridge(fake);
    queued = new Map();
    ctx = fakeContext();
    vi.stubGlobal('Path2D', FakePath);
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
      queued.set(next, callback);
      return next++;
    });
    vi.stubGlobal('cancelAnimationFrame', (id: number) => queued.delete(id));
    painted = 0;
    const gradient = ctx.createRadialGradient;
    ctx.createRadialGradient = () => {
      painted++;
      return gradient();
    };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(ctx as unknown as RenderingContext);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    Object.defineProperty(document, 'visibilityState', { configurable: true, value: 'visible' });
  });

  test('draws at most about 30 frames a second while shown', async () => {
    render(<LoginBackground />);
    const still = paints();
    for (let now = 0; now <= 1000; now += 1000 / 60) await runFrame(now);
    // The first frame, then every frame at least MIN_FRAME_MS after the last one drawn.
    const drawn = paints() - still;
    expect(drawn).toBeGreaterThanOrEqual(Math.floor(1000 / MIN_FRAME_MS) - 10);
    expect(drawn).toBeLessThanOrEqual(Math.floor(1000 / MIN_FRAME_MS) + 1);
  });

  test.each([
    ['hidden in the tray, minimized or covered', () => fake.emit('app-visibility', false), () => fake.emit('app-visibility', true)],
    [
      'the page itself hidden (a web view that hides a covered window)',
      () => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, value: 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      },
      () => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, value: 'visible' });
        document.dispatchEvent(new Event('visibilitychange'));
      },
    ],
  ])('stops asking for frames while %s, and goes on when shown again', async (_name, hide, show) => {
    render(<LoginBackground />);
    await runFrame(0);
    await act(async () => {}); // the visibility listener, set up after the first paint
    await act(async () => hide());
    expect(queued.size).toBe(0);
    const kept = paints();
    await runFrame(100);
    expect(paints()).toBe(kept);

    await act(async () => show());
    expect(queued.size).toBe(1);
    await runFrame(5000);
    await runFrame(5040);
    expect(paints()).toBe(kept + 2);
  });

  test('with reduced motion it draws one still frame and asks for none', async () => {
    document.documentElement.setAttribute('data-motion', 'reduce');
    render(<LoginBackground />);
    expect(queued.size).toBe(0);
    expect(paints()).toBeGreaterThan(0);
  });

  test('closing the screen stops the animation', async () => {
    const { unmount } = render(<LoginBackground />);
    expect(queued.size).toBe(1);
    unmount();
    expect(queued.size).toBe(0);
  });
});
