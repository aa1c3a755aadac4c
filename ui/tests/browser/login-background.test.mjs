// The sign-in screen's background as the screen paints it, frame after frame (the whole frame
// when the glow changed, else only where something moved), against the same frames painted
// whole as the drawing is specified: pixel for pixel the same, in Debian's Chromium, at the
// device pixel ratios a screen has.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { chromiumArgs, CHROMIUM } from '../support/chromium.mjs';

const entry = fileURLToPath(new URL('../../src/app/account/loginPainter.ts', import.meta.url));

let browser;
let painterScript;

before(async () => {
  const built = await build({
    configFile: false,
    logLevel: 'warn',
    build: { write: false, minify: false, lib: { entry, formats: ['iife'], name: 'loginPainter', fileName: 'painter' } },
  });
  const output = Array.isArray(built) ? built[0].output : built.output;
  painterScript = output[0].code;
  browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumArgs });
});

after(async () => {
  await browser?.close();
});

test('the painter paints every frame exactly as painting the whole frame would', async () => {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><title>fundo</title>');
  await page.addScriptTag({ content: painterScript });
  const runs = await page.evaluate(() => {
    const { LoginPainter, waveParams, waveY } = window.loginPainter;
    // The drawing as specified, the whole frame every time.
    function whole(ctx, w, h, t, particles) {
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
        ]) {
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
    function seeded(seed) {
      let s = seed;
      return () => {
        s = (s * 1664525 + 1013904223) % 4294967296;
        return s / 4294967296;
      };
    }
    const out = [];
    for (const [w, h, ratio, frames] of [
      [1080, 700, 1, 240],
      [1080, 700, 1.25, 120],
      [960, 640, 2, 80],
    ]) {
      const a = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
      const b = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
      const random = seeded(w + frames);
      const painter = new LoginPainter(a, random);
      painter.resize(w, h, ratio);
      b.canvas.width = a.canvas.width;
      b.canvas.height = a.canvas.height;
      const run = { size: `${w}x${h} at ${ratio}`, frames, differing: [] };
      for (let f = 0; f < frames; f++) {
        // Steady frames, now and then the longest step, and a particle or two leaving the top.
        painter.frame(f % 37 === 0 ? 0.05 : 1 / 30, random);
        b.setTransform(ratio, 0, 0, ratio, 0, 0);
        whole(b, w, h, painter.t, painter.particles);
        const da = a.getImageData(0, 0, a.canvas.width, a.canvas.height).data;
        const db = b.getImageData(0, 0, b.canvas.width, b.canvas.height).data;
        let differ = 0;
        for (let i = 0; i < da.length; i++) if (da[i] !== db[i]) differ++;
        if (differ) run.differing.push(`frame ${f}: ${differ} channel values`);
      }
      out.push(run);
    }
    return out;
  });
  for (const run of runs) {
    assert.deepEqual(run.differing, [], `${run.size}, ${run.frames} frames`);
  }
  await page.close();
});
