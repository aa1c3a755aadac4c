// The check-up and the hardware report through quorvel-dev.exe invoke under Wine, whose
// PowerShell is a stub that prints nothing: the inventory fails, and the answers claim nothing
// that only it could tell (the hardware report's empty and "unknown" fields, no finding of the
// checks that rest on it); what the other probes read still comes through.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { build, windowsPc } from './windows-pc.mjs';

// The findings that only the inventory can raise.
const INVENTORY_FINDINGS = [
  'ram_channel', 'ram_speed', 'ram_size', 'system_hdd', 'games_hdd', 'hvci', 'pagefile', 'rebar_off',
  'health_stable', 'health_gpu_resets', 'health_shutdowns', 'health_cpu_throttle',
];

let pc;

before(async () => {
  if (!build) return;
  pc = await windowsPc();
});

after(async () => {
  await pc?.close();
});

test('the check-up answers without the inventory and claims nothing it could not read', { skip: !build }, async () => {
  const report = await pc.invoke('get_scan', { refresh: true });
  assert.equal(report.model, '');
  assert.ok(Number.isInteger(report.score) && report.score >= 0 && report.score <= 100);
  const ids = report.findings.map((f) => f.id);
  for (const id of ids) {
    assert.ok(!INVENTORY_FINDINGS.includes(id) && !id.startsWith('gpu_driver'), `${id} rests on the inventory`);
  }
  // Wine's display, read through EnumDisplaySettings, is still checked.
  assert.deepEqual(report.displays, [
    { device: '\\\\.\\DISPLAY1', name: 'Generic Non-PnP Monitor', primary: true, width: 1024, height: 768, currentHz: 60, maxHz: 60 },
  ]);
  assert.ok(ids.includes('refresh:\\\\.\\DISPLAY1'));
});

test('the hardware report answers with what could not be read left empty or unknown', { skip: !build }, async () => {
  const hw = await pc.invoke('get_hardware');
  assert.deepEqual(
    [hw.boardMaker, hw.boardModel, hw.biosVersion, hw.biosDate, hw.biosAgeYears, hw.cpu, hw.chipset, hw.model],
    ['', '', '', '', null, '', null, ''],
  );
  assert.deepEqual([hw.sticks, hw.ramTotalGb, hw.ramKind, hw.ramChannel, hw.rebar], [[], 0, '', 'unknown', 'unknown']);
});
