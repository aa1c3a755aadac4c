// Records as the native side sends them, for the interface's tests.
import type { Finding, MetricsSample, ScanReport, SystemInfo, TweakStatus } from '../lib/types';

export function sample(over: Partial<MetricsSample> = {}): MetricsSample {
  return {
    timestamp: 1_797_522_468_151,
    cpuUsage: 13,
    cpuPerCore: [25, 15, 19, 20],
    cpuMhz: 4148,
    cpuBaseMhz: 3700,
    cpuPerfPct: 112,
    cpuLimitPct: 100,
    cpuTempC: 47.6,
    gpuTempC: 43.7,
    ramUsed: 8 * 1024 ** 3,
    ramTotal: 16 * 1024 ** 3,
    gpuUsage: 8,
    gpuDedicatedUsed: 2 * 1024 ** 3,
    gpuSharedUsed: 176 * 1024 ** 2,
    battery: null,
    ...over,
  };
}

export function systemInfo(over: Partial<SystemInfo> = {}): SystemInfo {
  return {
    osName: 'Windows 11 Pro',
    osVersion: '22631',
    hostName: 'DESKTOP-GAMER',
    cpuName: 'AMD Ryzen 5 5600X 6-Core Processor',
    cpuPhysicalCores: 6,
    cpuLogicalCores: 12,
    ramTotal: 16 * 1024 ** 3,
    gpus: [
      {
        name: 'NVIDIA GeForce RTX 3060',
        vendor: 'NVIDIA',
        dedicatedMemory: 12 * 1024 ** 3,
        sharedMemory: 8 * 1024 ** 3,
        hagsSupported: true,
        hagsEnabled: false,
        outputs: 2,
      },
    ],
    isAdmin: false,
    battery: null,
    uptimeSecs: 796_862,
    ...over,
  };
}

export function finding(id: string, over: Partial<Finding> = {}): Finding {
  return {
    id,
    severity: 'warning',
    category: 'windows',
    title: `Achado ${id}`,
    detail: `Detalhe de ${id}.`,
    impact: null,
    fix: null,
    ...over,
  };
}

export function report(findings: Finding[], over: Partial<ScanReport> = {}): ScanReport {
  return {
    score: 72,
    scannedAt: 1_797_522_000,
    model: 'B550 AORUS ELITE',
    findings,
    displays: [
      {
        device: '\\\\.\\DISPLAY1',
        name: 'LG ULTRAGEAR',
        primary: true,
        width: 2560,
        height: 1440,
        currentHz: 60,
        maxHz: 144,
      },
    ],
    ...over,
  };
}

export function tweak(id: string, over: Partial<TweakStatus> = {}): TweakStatus {
  return {
    id,
    name: `Ajuste ${id}`,
    description: `O que ${id} faz.`,
    category: 'jogos',
    impact: 'medio',
    requiresAdmin: false,
    requiresRestart: false,
    recommended: true,
    applied: false,
    appliedByQuorvel: false,
    available: true,
    note: null,
    ...over,
  };
}

/** A promise with its settle functions, for answers that arrive when the test says. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
