// The network status through quorvel-dev.exe invoke under Wine: the adapters
// (GetAdaptersAddresses) and the route to the Internet (GetBestInterfaceEx, a routing look-up
// that sends nothing), held against the build machine's own, which Wine reports. The ping and
// DNS tests are never run here: they address public hosts, and no test sends a packet beyond
// 127.0.0.1.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { build, windowsPc } from './windows-pc.mjs';

/** The build machine's default IPv4 route: { adapter, gateway }, or null without one. */
function defaultRoute() {
  for (const line of readFileSync('/proc/net/route', 'utf8').split('\n').slice(1)) {
    const [adapter, destination, gateway] = line.trim().split(/\s+/);
    if (destination !== '00000000' || !gateway) continue;
    const bytes = Buffer.from(gateway, 'hex').reverse();
    return { adapter, gateway: [...bytes].join('.') };
  }
  return null;
}

/** The IPv4 name servers of /etc/resolv.conf, which Wine hands to the adapters. */
const nameServers = () =>
  readFileSync('/etc/resolv.conf', 'utf8')
    .split('\n')
    .map((l) => l.match(/^nameserver\s+(\d+\.\d+\.\d+\.\d+)\s*$/)?.[1])
    .filter(Boolean);

let pc;

before(async () => {
  if (!build) return;
  pc = await windowsPc();
});

after(async () => {
  await pc?.close();
});

test('net_status answers from the adapters and the route this machine has', { skip: !build }, async () => {
  const status = await pc.invoke('net_status');
  assert.equal(status.dnsChanged, false);
  const route = defaultRoute();
  if (!route) {
    assert.equal(status.connection, null, 'no route: no connection');
    return;
  }
  const { connection } = status;
  assert.ok(connection, JSON.stringify(status));
  assert.equal(connection.kind, 'ethernet');
  assert.equal(connection.adapter, route.adapter);
  assert.equal(connection.gateway, route.gateway);
  assert.deepEqual(connection.dns, nameServers());
  assert.ok(Number.isInteger(connection.interfaceIndex) && connection.interfaceIndex > 0);
});
