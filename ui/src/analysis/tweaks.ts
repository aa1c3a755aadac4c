import type { TweakStatus } from '../lib/types';

/** The recommended tweaks still to apply: recommended, available on this PC and not in effect. */
export function pendingRecommended(tweaks: readonly TweakStatus[] | null): TweakStatus[] {
  return tweaks ? tweaks.filter((t) => t.recommended && t.available && !t.applied) : [];
}
