// The user's own word on whether the monitor has G-Sync/FreeSync, over what its data said: one
// choice for every game, kept in the web view's local storage.

export const VRR_KEY = 'quorvel.vrr';

/** True or false when the user chose; null when not, or when the storage cannot be read. */
export function readVrrOverride(): boolean | null {
  try {
    const value = window.localStorage.getItem(VRR_KEY);
    if (value === '1') return true;
    if (value === '0') return false;
    return null;
  } catch {
    return null;
  }
}

/** A storage that refuses the write loses the choice; the switch then follows detection again. */
export function writeVrrOverride(on: boolean): void {
  try {
    window.localStorage.setItem(VRR_KEY, on ? '1' : '0');
  } catch {
    // Nothing to do: the choice still holds for the panel that made it.
  }
}
