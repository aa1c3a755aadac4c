// Rules over the live metrics: what the dashboard derives from the samples.
import type { MetricsSample, SystemInfo } from '../lib/types';

/** How many samples the metrics history keeps: two minutes at one sample every 2 s. */
export const HISTORY_LENGTH = 60;

/** Below this much dedicated memory the first GPU is an integrated one that borrows system memory. */
const INTEGRATED_GPU_MEMORY = 512 * 1024 * 1024;

export function ramPercent(sample: MetricsSample | null): number | null {
  if (!sample || !(sample.ramTotal > 0)) return null;
  return (sample.ramUsed / sample.ramTotal) * 100;
}

/** The video memory worth showing: shared memory for an integrated GPU, dedicated otherwise. */
export function videoMemoryUsed(info: SystemInfo | null, sample: MetricsSample | null): number | null {
  if (!sample) return null;
  const first = info?.gpus[0];
  return first && first.dedicatedMemory < INTEGRATED_GPU_MEMORY ? sample.gpuSharedUsed : sample.gpuDedicatedUsed;
}

export function onBattery(sample: MetricsSample | null): boolean {
  return sample?.battery != null && sample.battery.onAc === false;
}

const THROTTLE_WINDOW = 15;

const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;

/**
 * The processor is being held back: over the last 15 samples (all of which must carry its
 * speed), it works hard (mean load above 55 %) while running below 70 % of its normal speed or
 * under a limit below 80 % (a missing limit counts as none).
 */
export function isThrottled(history: readonly MetricsSample[]): boolean {
  if (history.length < THROTTLE_WINDOW) return false;
  const recent = history.slice(-THROTTLE_WINDOW);
  const perf: number[] = [];
  for (const s of recent) {
    if (s.cpuPerfPct == null) return false;
    perf.push(s.cpuPerfPct);
  }
  if (!(mean(recent.map((s) => s.cpuUsage)) > 55)) return false;
  return mean(perf) < 70 || mean(recent.map((s) => s.cpuLimitPct ?? 100)) < 80;
}
