import { useEffect, useRef } from 'react';
import { useWindowVisible } from '../../lib/visibility';
import { LoginPainter } from './loginPainter';

export const MIN_FRAME_MS = 1000 / 30;
const MAX_STEP_S = 0.05;

function reducedMotion(): boolean {
  if (document.documentElement.getAttribute('data-motion') === 'reduce') return true;
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  } catch {
    return false;
  }
}

/**
 * The sign-in screen's animated waves and particles, at most about 30 frames a second, and only
 * while the window is shown: hidden in the tray, minimized or covered it keeps its last frame
 * and draws nothing until it shows again.
 */
export function LoginBackground() {
  const canvas = useRef<HTMLCanvasElement>(null);
  const painter = useRef<LoginPainter | null>(null);
  const still = useRef(false);
  const shown = useWindowVisible();

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const p = new LoginPainter(ctx);
    painter.current = p;
    still.current = reducedMotion();
    const fit = () => p.resize(el.clientWidth, el.clientHeight, Math.min(window.devicePixelRatio || 1, 2));
    fit();
    const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(fit) : null;
    resize?.observe(el);
    return () => {
      resize?.disconnect();
      painter.current = null;
    };
  }, []);

  useEffect(() => {
    const p = painter.current;
    if (!p || still.current || !shown) return;
    let frame = 0;
    let last: number | null = null;
    const tick = (now: number) => {
      frame = requestAnimationFrame(tick);
      if (last !== null && now - last < MIN_FRAME_MS) return;
      const dt = last === null ? 0 : Math.min((now - last) / 1000, MAX_STEP_S);
      last = now;
      p.frame(dt);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [shown]);

  return <canvas ref={canvas} className="login-background" aria-hidden />;
}
