// Game covers come only from the deployment's image CDNs, the only picture origins the content
// policy allows: anything else would be refused by the web view anyway, so it is not even asked for.
import { imageOrigins } from './deploy';

/** The cover address to load, or null when the initials cover stands in (offline, or another origin). */
export function coverAddress(
  imageUrl: string | null,
  online: boolean = typeof navigator === 'undefined' || navigator.onLine !== false,
  origins: readonly string[] = imageOrigins,
): string | null {
  if (!imageUrl || !online) return null;
  let url: URL;
  try {
    url = new URL(imageUrl);
  } catch {
    return null;
  }
  return origins.includes(url.origin) ? url.href : null;
}
