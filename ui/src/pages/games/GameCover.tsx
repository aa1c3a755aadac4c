import { useState, type CSSProperties } from 'react';
import { coverAddress } from '../../lib/covers';
import type { GameInfo } from '../../lib/types';

/** The first character of each of the first two words: "Counter Strike 2" gives "CS". */
export function coverInitials(name: string): string {
  return name
    .split(/\s+/)
    .filter((w) => w !== '')
    .slice(0, 2)
    .map((w) => String.fromCodePoint(w.codePointAt(0)!))
    .join('');
}

/** A hue of the green-to-cyan band that a name always gets: 140 to 199. */
export function coverHue(name: string): number {
  let h = 7;
  for (const ch of name) h = (h * 31 + ch.charCodeAt(0)) % 997;
  return 140 + (h % 60);
}

/** The store's picture when it can be loaded; the name's initials on its own colour otherwise. */
export function GameCover({ game }: { game: GameInfo }) {
  const [failed, setFailed] = useState(false);
  const src = failed ? null : coverAddress(game.imageUrl);
  if (src) {
    return (
      <div className="game-cover">
        <img src={src} alt="" loading="lazy" draggable={false} onError={() => setFailed(true)} />
      </div>
    );
  }
  const hue = { '--cover-hue': coverHue(game.name) } as CSSProperties;
  return (
    <div className="game-cover game-cover-initials" style={hue} aria-hidden>
      {coverInitials(game.name)}
    </div>
  );
}
