// Records of the tool and advisor pages as the native side sends them, for the interface's tests.
import type { HardwareReport, PingResult, DnsResult, NetStatus, ProcessGroup } from '../lib/types';

const MiB = 1024 ** 2;

export function hardware(over: Partial<HardwareReport> = {}): HardwareReport {
  return {
    boardMaker: 'Micro-Star International Co., Ltd.',
    boardModel: 'MAG B550 TOMAHAWK (MS-7C91)',
    boardBrand: 'msi',
    chipset: 'B550',
    biosVersion: 'A.D0',
    biosDate: '2022-08-15',
    biosAgeYears: 1,
    cpu: 'AMD Ryzen 5 5600X 6-Core Processor',
    cpuVendor: 'amd',
    cpuGen: 5,
    cpuUnlocked: true,
    cores: 6,
    threads: 12,
    isLaptop: false,
    model: 'MS-7C91',
    sticks: [
      { sizeGb: 8, ratedMhz: 3200, runningMhz: 3200, slot: 'DIMM 0' },
      { sizeGb: 8, ratedMhz: 3200, runningMhz: 3200, slot: 'DIMM 1' },
    ],
    ramTotalGb: 16,
    ramKind: 'DDR4',
    ramChannel: 'dual',
    xmp: 'on',
    xmpLockedReason: null,
    rebar: 'on',
    firmware: 'UEFI',
    secureBoot: 'on',
    gpuResets7d: 0,
    gpus: [{ vendor: 'NVIDIA', vramGb: 12, name: 'NVIDIA GeForce RTX 3060' }],
    ...over,
  };
}

export function ping(id: string, median: number | null, over: Partial<PingResult> = {}): PingResult {
  return {
    id,
    label: id === 'router' ? 'Seu roteador' : `Servidor ${id}`,
    detail: `Detalhe de ${id}`,
    median,
    p95: median,
    jitter: median === null ? null : 1,
    loss: median === null ? 100 : 0,
    samples: 25,
    ...over,
  };
}

export function dns(id: string, median: number | null, failures = 0): DnsResult {
  const labels: Record<string, string> = { current: 'Atual (do roteador)', cloudflare: 'Cloudflare', google: 'Google', quad9: 'Quad9' };
  return { id, label: labels[id] ?? id, server: '1.1.1.1', median, failures };
}

export function netStatus(over: Partial<NetStatus> = {}, connection: Partial<NetStatus['connection']> = {}): NetStatus {
  return {
    connection: {
      kind: 'ethernet',
      adapter: 'Ethernet',
      linkMbps: 1000,
      gateway: '192.168.0.1',
      dns: ['192.168.0.1'],
      dnsAuto: true,
      interfaceIndex: 12,
      ...connection,
    },
    deliveryMode: 'LAN',
    dnsChanged: false,
    wifiMatchActive: false,
    ...over,
  };
}

export function processGroup(name: string, memoryMib: number, over: Partial<ProcessGroup> = {}): ProcessGroup {
  return {
    name,
    count: 1,
    pids: [1000 + Math.round(memoryMib)],
    cpu: 0,
    memory: memoryMib * MiB,
    protected: false,
    priority: 'normal',
    exe: `C:\\Programas\\${name}`,
    ...over,
  };
}
