// Musical keys as the library's folder names spell them ("Gsm", "Ab", "Bbm": s for sharp, b for
// flat, m for minor), shown the way musicians write them ("G♯m", "A♭", "B♭m") and found under
// every spelling a producer might type: folder, ASCII (G#m) or musical (G♯m), and the
// enharmonic twin (A♭m for G♯m).

export interface MusicalKey {
  /** Pitch class, 0 for C up to 11 for B. */
  pitch: number;
  minor: boolean;
}

const naturalPitch: Record<string, number> = { c: 0, d: 2, e: 4, f: 5, g: 7, a: 9, b: 11 };
const sharpNames = ['C', 'C♯', 'D', 'D♯', 'E', 'F', 'F♯', 'G', 'G♯', 'A', 'A♯', 'B'];
const flatNames = ['C', 'D♭', 'D', 'E♭', 'E', 'F', 'G♭', 'G', 'A♭', 'A', 'B♭', 'B'];

/** A key in any of the spellings above, case aside; null for anything else. */
export function readKey(text: string): MusicalKey | null {
  const m = /^([a-g])([s#♯b♭]?)(m?)$/.exec(text.toLowerCase());
  if (!m) return null;
  const shift = m[2] === '' ? 0 : 's#♯'.includes(m[2]) ? 1 : -1;
  return { pitch: (naturalPitch[m[1]] + shift + 12) % 12, minor: m[3] === 'm' };
}

/** The folder spelling in musical notation ("Gsm" → "G♯m"); text that is no key stays as it is. */
export function keyLabel(key: string): string {
  const m = /^([A-G])([sb]?)(m?)$/.exec(key);
  if (!m) return key;
  return m[1] + (m[2] === 's' ? '♯' : m[2] === 'b' ? '♭' : '') + m[3];
}

/**
 * Every lower-case spelling of a key and of its enharmonic twin, for the search text: a query
 * word in any of them is then a plain substring of the text, which keeps search incremental.
 */
export function keySpellings(key: string | null): string[] {
  const k = key === null ? null : readKey(key);
  if (!k) return key ? [key.toLowerCase()] : [];
  const mode = k.minor ? 'm' : '';
  const spellings = new Set<string>([key!.toLowerCase()]);
  for (const name of new Set([sharpNames[k.pitch], flatNames[k.pitch]])) {
    const letter = name[0].toLowerCase();
    if (name.length === 1) {
      spellings.add(letter + mode);
    } else if (name[1] === '♯') {
      for (const sign of ['♯', '#', 's']) spellings.add(letter + sign + mode);
    } else {
      for (const sign of ['♭', 'b']) spellings.add(letter + sign + mode);
    }
  }
  return [...spellings];
}
