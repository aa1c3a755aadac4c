#!/usr/bin/env node
// Makes the application's Windows and macOS icon files from its PNG artwork in icons/, so that
// every size of every file is the same picture: icons/icon.ico (Windows' icon resource, each size
// an embedded PNG, as Windows Vista and later read them) and icons/icon.icns (one PNG entry per
// size and density). With --check it only compares the files there with what it would make
// (exit 1 when they differ or are missing), which the build's tests run.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const folder = fileURLToPath(new URL('../icons/', import.meta.url));

// The artwork: file, its size in pixels, and the ICNS entry types that take it (32 px; 128 px;
// 256 px both as itself and as the 128-pixel size at double density).
const ARTWORK = [
  { file: '32x32.png', size: 32, icns: ['icp5'] },
  { file: '128x128.png', size: 128, icns: ['ic07'] },
  { file: '128x128@2x.png', size: 256, icns: ['ic08', 'ic13'] },
];

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function readPng({ file, size }) {
  const data = readFileSync(join(folder, file));
  if (!data.subarray(0, 8).equals(PNG_SIGNATURE) || data.toString('latin1', 12, 16) !== 'IHDR') {
    throw new Error(`${file}: not a PNG image`);
  }
  const [width, height] = [data.readUInt32BE(16), data.readUInt32BE(20)];
  if (width !== size || height !== size) throw new Error(`${file}: ${width} x ${height}, expected ${size} x ${size}`);
  return data;
}

export function makeIco(images) {
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // an icon, not a cursor
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size, data }, i) => {
    const entry = 6 + 16 * i;
    header.writeUInt8(size >= 256 ? 0 : size, entry); // 0 stands for 256
    header.writeUInt8(size >= 256 ? 0 : size, entry + 1);
    header.writeUInt8(0, entry + 2); // no palette
    header.writeUInt8(0, entry + 3);
    header.writeUInt16LE(1, entry + 4); // planes
    header.writeUInt16LE(32, entry + 6); // bits per pixel
    header.writeUInt32LE(data.length, entry + 8);
    header.writeUInt32LE(offset, entry + 12);
    offset += data.length;
  });
  return Buffer.concat([header, ...images.map((image) => image.data)]);
}

export function makeIcns(entries) {
  const parts = entries.map(({ type, data }) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, 'latin1');
    head.writeUInt32BE(8 + data.length, 4);
    return Buffer.concat([head, data]);
  });
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'latin1');
  head.writeUInt32BE(8 + parts.reduce((sum, part) => sum + part.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

function made() {
  const pictures = ARTWORK.map((art) => ({ ...art, data: readPng(art) }));
  return {
    'icon.ico': makeIco(pictures),
    'icon.icns': makeIcns(pictures.flatMap(({ icns, data }) => icns.map((type) => ({ type, data })))),
  };
}

const check = process.argv.includes('--check');
let stale = false;
for (const [name, data] of Object.entries(made())) {
  const path = join(folder, name);
  if (!check) {
    writeFileSync(path, data);
    continue;
  }
  let current = null;
  try {
    current = readFileSync(path);
  } catch {}
  if (current === null || !current.equals(data)) {
    console.error(`icons/${name} is not made from the PNG artwork: run scripts/make-icons.mjs`);
    stale = true;
  }
}
process.exit(stale ? 1 : 0);
