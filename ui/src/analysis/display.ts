/** The monitor's refresh rate to reason with: a missing or zero rate (no display found) reads as 60 Hz. */
export function effectiveRefreshHz(refreshHz: number | null | undefined): number {
  return typeof refreshHz === 'number' && Number.isFinite(refreshHz) && refreshHz > 0 ? refreshHz : 60;
}
