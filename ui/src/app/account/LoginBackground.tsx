import { useEffect, useRef } from 'react';

/** One line of light across the bottom of the sign-in screen. */
export interface WaveLayer {
  /** Its resting height, as a fraction of the screen's. */
  y: number;
  amp: number;
  len: number;
  speed: number;
  width: number;
  alpha: number;
}

export const waveParams: readonly WaveLayer[] = [
  { y: 0.86, amp: 34, len: 0.0034, speed: 0.55, width: 2.4, alpha: 1 },
  { y: 0.89, amp: 48, len: 0.0023, speed: -0.38, width: 1.4, alpha: 0.55 },
  { y: 0.92, amp: 28, len: 0.0052, speed: 0.85, width: 1, alpha: 0.38 },
  { y: 0.83, amp: 60, len: 0.0017, speed: 0.26, width: 0.8, alpha: 0.28 },
];

const PARTICLES = 26;
const MIN_FRAME_MS = 1000 / 30;
const MAX_STEP_S = 0.05;

interface Particle {
  x: number;
  y: number;
  r: number;
  speed: number;
  phase: number;
}

export function waveY(layer: WaveLayer, x: number, t: number, height: number): number {
  return (
    height * layer.y +
    Math.sin(x * layer.len + t * layer.speed) * layer.amp +
    Math.sin(x * layer.len * 2.3 - t * layer.speed * 1.7) * layer.amp * 0.25
  );
}

function newParticle(random: () => number): Particle {
  return {
    x: random(),
    y: random(),
    r: 0.4 + 1.6 * random(),
    speed: 0.006 + 0.02 * random(),
    phase: 10 * random(),
  };
}

/** Moves the particles up by one frame; one that left the top comes back from the bottom. */
export function stepParticles(particles: Particle[], dt: number, random: () => number = Math.random) {
  for (const p of particles) {
    p.y -= p.speed * dt;
    if (p.y < -0.02) {
      p.y = 1.02;
      p.x = random();
    }
  }
}

function draw(ctx: CanvasRenderingContext2D, w: number, h: number, t: number, particles: Particle[]) {
  ctx.clearRect(0, 0, w, h);

  const glow = ctx.createRadialGradient(w * 0.32, h * 0.95, 0, w * 0.32, h * 0.95, w * 0.7);
  glow.addColorStop(0, `rgba(30, 240, 160, ${0.16 + 0.04 * Math.sin(0.6 * t)})`);
  glow.addColorStop(1, 'rgba(30, 240, 160, 0)');
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, w, h);

  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  for (const layer of waveParams) {
    const line = new Path2D();
    for (let x = 0; x <= w + 6; x += 6) {
      const y = waveY(layer, x, t, h);
      if (x === 0) line.moveTo(x, y);
      else line.lineTo(x, y);
    }
    const stroke = ctx.createLinearGradient(0, 0, w, 0);
    stroke.addColorStop(0, 'rgba(30, 240, 160, 0)');
    stroke.addColorStop(0.28, `rgba(30, 240, 160, ${layer.alpha})`);
    stroke.addColorStop(0.5, `rgba(214, 255, 238, ${layer.alpha})`);
    stroke.addColorStop(0.78, `rgba(30, 240, 160, ${layer.alpha})`);
    stroke.addColorStop(1, 'rgba(30, 240, 160, 0)');
    ctx.strokeStyle = stroke;
    for (const [opacity, width] of [
      [0.1, 16 * layer.width],
      [0.22, 5 * layer.width],
      [1, layer.width],
    ] as const) {
      ctx.globalAlpha = opacity;
      ctx.lineWidth = width;
      ctx.stroke(line);
    }
  }
  ctx.globalAlpha = 1;

  for (const p of particles) {
    const s = Math.sin(1.5 * t + p.phase);
    ctx.fillStyle = `rgba(160, 255, 215, ${0.15 + 0.45 * s * s})`;
    ctx.beginPath();
    ctx.arc(p.x * w, p.y * h, p.r, 0, Math.PI * 2);
    ctx.fill();
  }
}

function reducedMotion(): boolean {
  if (document.documentElement.getAttribute('data-motion') === 'reduce') return true;
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  } catch {
    return false;
  }
}

/** The sign-in screen's animated waves and particles, at most about 30 frames a second. */
export function LoginBackground() {
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const particles = Array.from({ length: PARTICLES }, () => newParticle(Math.random));
    let t = 0;
    let width = 0;
    let height = 0;
    const still = reducedMotion();

    const fit = () => {
      const ratio = Math.min(window.devicePixelRatio || 1, 2);
      width = el.clientWidth;
      height = el.clientHeight;
      el.width = Math.round(width * ratio);
      el.height = Math.round(height * ratio);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      draw(ctx, width, height, t, particles);
    };
    fit();
    const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(fit) : null;
    resize?.observe(el);
    if (still) return () => resize?.disconnect();

    let frame = 0;
    let last: number | null = null;
    const tick = (now: number) => {
      frame = requestAnimationFrame(tick);
      if (last !== null && now - last < MIN_FRAME_MS) return;
      const dt = last === null ? 0 : Math.min((now - last) / 1000, MAX_STEP_S);
      last = now;
      t += dt;
      stepParticles(particles, dt);
      draw(ctx, width, height, t, particles);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      resize?.disconnect();
    };
  }, []);

  return <canvas ref={canvas} className="login-background" aria-hidden />;
}
