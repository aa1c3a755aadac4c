// The Windows executables as the system's loader and Explorer read them, from their headers and
// resource tables (mingw-w64's objdump, the bytes of each resource taken from the file): the
// subsystem (quorvel.exe a GUI program, so no console opens for it; quorvel-dev.exe a console
// program), the application manifest of both, and quorvel.exe's icon (the PNG artwork of icons/,
// whose ICO and ICNS files are made from it) and version record.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, devExe, quorvelExe } from './windows-pc.mjs';

const OBJDUMP = 'x86_64-w64-mingw32-objdump';
const source = fileURLToPath(new URL('../../', import.meta.url));

const RT_ICON = 3;
const RT_GROUP_ICON = 14;
const RT_VERSION = 16;
const RT_MANIFEST = 24;

/** { subsystem, resources: [{ type, id, data }] } of a PE file. */
function readImage(file) {
  const headers = execFileSync(OBJDUMP, ['-p', file], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const sections = execFileSync(OBJDUMP, ['-h', file], { encoding: 'utf8' });
  const bytes = readFileSync(file);
  const imageBase = BigInt(`0x${headers.match(/^ImageBase\s+([0-9a-f]+)/m)[1]}`);
  const subsystem = Number.parseInt(headers.match(/^Subsystem\s+([0-9a-f]+)/m)[1], 16);
  const rsrc = sections.match(/\.rsrc\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)/);
  const resources = [];
  if (rsrc) {
    const rva = Number(BigInt(`0x${rsrc[2]}`) - imageBase);
    const fileOffset = Number.parseInt(rsrc[3], 16);
    const table = headers.slice(headers.indexOf('The .rsrc Resource Directory section'));
    let type = null;
    let id = null;
    // Three levels, told apart by their indentation: type, name, language; a leaf under each.
    for (const line of table.split('\n')) {
      let m = line.match(/^[0-9a-f]+ {3}Entry: ID: 0x([0-9a-f]+)/);
      if (m) type = Number.parseInt(m[1], 16);
      m = line.match(/^[0-9a-f]+ {5}Entry: ID: 0x([0-9a-f]+)/);
      if (m) id = Number.parseInt(m[1], 16);
      m = line.match(/Leaf: Addr: 0x([0-9a-f]+), Size: 0x([0-9a-f]+)/);
      if (m) {
        const start = Number.parseInt(m[1], 16) - rva + fileOffset;
        resources.push({ type, id, data: bytes.subarray(start, start + Number.parseInt(m[2], 16)) });
      }
    }
  }
  return { subsystem, resources };
}

const ofType = (image, type) => image.resources.filter((r) => r.type === type);
const utf16 = (text) => Buffer.from(text, 'utf16le');

function assertManifest(image, name) {
  const manifests = ofType(image, RT_MANIFEST);
  assert.deepEqual(manifests.map((m) => m.id), [1], `${name}: one manifest, the one the loader reads (id 1)`);
  const xml = manifests[0].data.toString('utf8');
  assert.match(xml, /<requestedExecutionLevel level="asInvoker" uiAccess="false"\/>/, name);
  assert.match(xml, /<supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"\/>/, `${name}: Windows 10 and 11`);
  assert.match(
    xml,
    /<longPathAware xmlns="http:\/\/schemas\.microsoft\.com\/SMI\/2016\/WindowsSettings">true<\/longPathAware>/,
    name,
  );
}

test('quorvel.exe is a GUI program with its manifest, its icon and its version record', { skip: !build }, () => {
  const image = readImage(quorvelExe);
  assert.equal(image.subsystem, 2, 'the Windows GUI subsystem: no console opens for it');
  assertManifest(image, 'quorvel.exe');

  // The icon: the three sizes of the artwork, each its PNG file unchanged, gathered by one group.
  const artwork = ['32x32.png', '128x128.png', '128x128@2x.png'].map((f) => readFileSync(join(source, 'icons', f)));
  const icons = ofType(image, RT_ICON);
  assert.equal(icons.length, artwork.length);
  artwork.forEach((png, i) => assert.ok(icons.some((icon) => icon.data.equals(png)), `icon ${i} is the artwork's PNG`));
  const groups = ofType(image, RT_GROUP_ICON);
  assert.deepEqual(groups.map((g) => g.id), [1], 'one icon group, the first Explorer shows');
  assert.equal(groups[0].data.readUInt16LE(4), artwork.length, 'the group names every size');

  // The version record: fixed part and the strings Explorer's details show.
  const versions = ofType(image, RT_VERSION);
  assert.equal(versions.length, 1);
  const version = versions[0].data;
  const fixed = version.indexOf(Buffer.from([0xbd, 0x04, 0xef, 0xfe]));
  assert.ok(fixed > 0, 'VS_FIXEDFILEINFO');
  assert.deepEqual([version.readUInt32LE(fixed + 8), version.readUInt32LE(fixed + 12)], [(0 << 16) | 9, (1 << 16) | 0]);
  for (const [key, value] of [
    ['ProductName', 'Quorvel'],
    ['ProductVersion', '0.9.1'],
    ['FileVersion', '0.9.1'],
    ['FileDescription', 'Quorvel - otimizador de PC para jogos'],
  ]) {
    const at = version.indexOf(utf16(`${key}\0`));
    assert.ok(at > 0, key);
    // The value follows its key, aligned to 4 bytes.
    const start = (at + utf16(`${key}\0`).length + 3) & ~3;
    assert.ok(version.subarray(start).indexOf(utf16(`${value}\0`)) === 0, `${key}: ${value}`);
  }
});

test('quorvel-dev.exe stays a console program, with the same manifest', { skip: !build }, () => {
  const image = readImage(devExe);
  assert.equal(image.subsystem, 3, 'the Windows console subsystem');
  assertManifest(image, 'quorvel-dev.exe');
});

test('the ICO and ICNS files of icons/ are made from its PNG artwork', () => {
  execFileSync('node', [join(source, 'scripts', 'make-icons.mjs'), '--check'], { stdio: 'inherit' });
  const ico = readFileSync(join(source, 'icons', 'icon.ico'));
  assert.deepEqual([ico.readUInt16LE(2), ico.readUInt16LE(4)], [1, 3], 'an icon file of three sizes');
  const icns = readFileSync(join(source, 'icons', 'icon.icns'));
  assert.equal(icns.toString('latin1', 0, 4), 'icns');
  assert.equal(icns.readUInt32BE(4), icns.length);
});
