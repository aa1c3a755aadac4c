// The sign-in screen's background as a picture: its waves, glow and particles, and the painter
// that draws them frame after frame (LoginBackground runs it).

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
/** The three strokes of every wave: opacity and line width (times the layer's width). */
const STROKES: readonly (readonly [number, number])[] = [
  [0.1, 16],
  [0.22, 5],
  [1, 1],
];

export interface Particle {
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

export function newParticle(random: () => number): Particle {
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

/** The glow's alpha in its centre at time t. */
export function glowAlpha(t: number): number {
  return 0.16 + 0.04 * Math.sin(0.6 * t);
}

/** A rectangle in the canvas's own pixels. */
export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * Draws the background into a canvas, frame after frame, doing only the work a frame needs.
 *
 * Where the processor draws the page (WebKitGTK without a graphics processor), a frame cost
 * about 20 ms of processor time here, spread as the profile of the web process showed: the
 * page's repaint of the changed area and its way to the screen (about half: the particles,
 * spread over the whole screen, make it the whole canvas every frame), the twelve wave strokes
 * (about a third), the glow (a tenth) and the particles. Of that, the glow is redundant work:
 * its alpha changes slowly and the canvas keeps only 8 bits of it (both WebKit and Chromium round
 * a colour's alpha to 8 bits), so most frames would paint the very same glow again. It is painted
 * whole only when those 8 bits change; the other frames clear and paint only where something
 * moved (the band of the waves, and each particle where it was and where it is), with the glow
 * under them, so every pixel comes out as painting the whole frame would make it. The wave
 * gradients, which depend on the width alone, are made once per size.
 */
export class LoginPainter {
  readonly particles: Particle[];
  /** The animation's clock, in seconds. */
  t = 0;
  private width = 0;
  private height = 0;
  private ratio = 1;
  private strokes: CanvasGradient[] = [];
  /** The glow on the canvas, as the canvas keeps its alpha (null: none yet, or the canvas was cleared). */
  private glow: number | null = null;
  /** Where the particles were painted last. */
  private marks: Box[] = [];

  constructor(
    private readonly ctx: CanvasRenderingContext2D,
    random: () => number = Math.random,
  ) {
    this.particles = Array.from({ length: PARTICLES }, () => newParticle(random));
  }

  /** Sizes the canvas for `width` x `height` CSS pixels at `ratio` and paints the current frame. */
  resize(width: number, height: number, ratio: number) {
    const canvas = this.ctx.canvas;
    this.width = width;
    this.height = height;
    this.ratio = ratio;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    this.ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    this.strokes = waveParams.map((layer) => {
      const stroke = this.ctx.createLinearGradient(0, 0, width, 0);
      stroke.addColorStop(0, 'rgba(30, 240, 160, 0)');
      stroke.addColorStop(0.28, `rgba(30, 240, 160, ${layer.alpha})`);
      stroke.addColorStop(0.5, `rgba(214, 255, 238, ${layer.alpha})`);
      stroke.addColorStop(0.78, `rgba(30, 240, 160, ${layer.alpha})`);
      stroke.addColorStop(1, 'rgba(30, 240, 160, 0)');
      return stroke;
    });
    this.glow = null;
    this.paint();
  }

  /** Advances the clock by `dt` seconds, moves the particles and paints the frame. */
  frame(dt: number, random: () => number = Math.random) {
    this.t += dt;
    stepParticles(this.particles, dt, random);
    this.paint();
  }

  /** Paints the current frame: whole when the glow changed, else where something moved. */
  paint() {
    const { ctx, width: w, height: h } = this;
    const glow = Math.round(glowAlpha(this.t) * 255);
    const marks = this.particles.map((p) => this.particleBox(p));
    const centre = ctx.createRadialGradient(w * 0.32, h * 0.95, 0, w * 0.32, h * 0.95, w * 0.7);
    centre.addColorStop(0, `rgba(30, 240, 160, ${glowAlpha(this.t)})`);
    centre.addColorStop(1, 'rgba(30, 240, 160, 0)');
    if (glow !== this.glow) {
      this.layer(centre, null, true);
    } else {
      // Rectangles that cut through no particle and no wave: where a clip's edge cuts a shape,
      // the canvas smooths that edge its other way, a shade off from painting the whole frame.
      // So boxes that touch are joined, and a box that touches the band of the waves joins it.
      const { band, boxes } = regions(this.waveBand(), [...this.marks, ...marks]);
      this.layer(centre, band, true);
      // No wave reaches beyond the band: the boxes outside it need no waves.
      for (const box of boxes) this.layer(centre, box, false);
    }
    this.glow = glow;
    this.marks = marks;
  }

  /** Clears and paints the frame in `clip` (the canvas's own pixels; null: everywhere). */
  private layer(glow: CanvasGradient, clip: Box | null, waves: boolean) {
    const { ctx, width: w, height: h } = this;
    ctx.save();
    if (clip) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.beginPath();
      ctx.rect(clip.x, clip.y, clip.w, clip.h);
      ctx.clip();
      ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    }
    ctx.clearRect(0, 0, w, h);
    ctx.fillStyle = glow;
    ctx.fillRect(0, 0, w, h);

    if (waves) {
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      waveParams.forEach((layer, i) => {
        const line = new Path2D();
        for (let x = 0; x <= w + 6; x += 6) {
          const y = waveY(layer, x, this.t, h);
          if (x === 0) line.moveTo(x, y);
          else line.lineTo(x, y);
        }
        ctx.strokeStyle = this.strokes[i]!;
        for (const [opacity, width] of STROKES) {
          ctx.globalAlpha = opacity;
          ctx.lineWidth = width * layer.width;
          ctx.stroke(line);
        }
      });
      ctx.globalAlpha = 1;
    }

    for (const p of this.particles) {
      if (clip && !overlaps(this.particleBox(p), clip)) continue;
      const s = Math.sin(1.5 * this.t + p.phase);
      ctx.fillStyle = `rgba(160, 255, 215, ${0.15 + 0.45 * s * s})`;
      ctx.beginPath();
      ctx.arc(p.x * w, p.y * h, p.r, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.restore();
  }

  /** The rows every wave can reach: its swing, half its widest stroke and a pixel of edge. */
  private waveBand(): Box {
    let top = Infinity;
    let bottom = -Infinity;
    for (const layer of waveParams) {
      const reach = 1.25 * layer.amp + (STROKES[0]![1] * layer.width) / 2;
      top = Math.min(top, this.height * layer.y - reach);
      bottom = Math.max(bottom, this.height * layer.y + reach);
    }
    return this.rows(top, bottom);
  }

  private particleBox(p: Particle): Box {
    const x = p.x * this.width;
    const y = p.y * this.height;
    const r = this.ratio;
    const left = Math.floor((x - p.r) * r) - 1;
    const top = Math.floor((y - p.r) * r) - 1;
    return { x: left, y: top, w: Math.ceil((x + p.r) * r) + 1 - left, h: Math.ceil((y + p.r) * r) + 1 - top };
  }

  private rows(top: number, bottom: number): Box {
    const canvas = this.ctx.canvas;
    const y = Math.max(0, Math.floor(top * this.ratio) - 1);
    return { x: 0, y, w: canvas.width, h: Math.min(canvas.height, Math.ceil(bottom * this.ratio) + 1) - y };
  }
}

function overlaps(a: Box, b: Box): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

function union(a: Box, b: Box): Box {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

/**
 * The band (whole rows) grown over every box that touches it, and the other boxes joined where
 * they touch, until nothing left touches anything else.
 */
export function regions(band: Box, marks: readonly Box[]): { band: Box; boxes: Box[] } {
  let rows = band;
  let boxes = [...marks];
  for (let changed = true; changed; ) {
    changed = false;
    const rest: Box[] = [];
    for (const box of boxes) {
      if (box.y < rows.y + rows.h && rows.y < box.y + box.h) {
        const grown = union(rows, { x: rows.x, y: box.y, w: rows.w, h: box.h });
        changed ||= grown.y !== rows.y || grown.h !== rows.h;
        rows = grown;
        continue;
      }
      const i = rest.findIndex((other) => overlaps(other, box));
      if (i >= 0) {
        rest[i] = union(rest[i]!, box);
        changed = true;
      } else {
        rest.push(box);
      }
    }
    boxes = rest;
  }
  return { band: rows, boxes };
}
