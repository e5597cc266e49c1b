// Tempo rules the page shares with the plug-in: how a "renders" key reads as a tempo and which
// render the plug-in will pick for the tempo it follows, so a row can say what will sound.

export const supportedTempos = [120, 133, 145] as const;

const int32Max = 2147483647;
const int32Min = -2147483648;

/**
 * Reads a "renders" property name the way the plug-in does: C-style decimal, leading blanks
 * and one sign allowed, reading stops at the first non-digit, no digits gives 0.
 */
export function parseTempoKey(name: string): number {
  if (/^[0-9]{1,9}$/.test(name)) return Number(name);
  let i = 0;
  while (i < name.length && ' \t\n\v\f\r'.includes(name[i])) i++;
  let sign = 1;
  if (name[i] === '+' || name[i] === '-') {
    if (name[i] === '-') sign = -1;
    i++;
  }
  let value = 0;
  for (; i < name.length && name[i] >= '0' && name[i] <= '9'; i++) {
    value = value * 10 + (name.charCodeAt(i) - 48);
    if (value > int32Max + 1) break;
  }
  return Math.min(int32Max, Math.max(int32Min, sign * value));
}

/** The tempos an element has renders for, ascending and without repeats. */
export function renderTempos(renders: Record<string, string> | null | undefined): number[] {
  if (!renders || typeof renders !== 'object') return [];
  const tempos: number[] = [];
  let ordered = true;
  for (const name in renders) {
    const t = parseTempoKey(name);
    if (tempos.length > 0 && t <= tempos[tempos.length - 1]) ordered = false;
    tempos.push(t);
  }
  // The plug-in writes keys in ascending order, so sorting is rarely needed.
  if (ordered) return tempos;
  return [...new Set(tempos)].sort((a, b) => a - b);
}

/** The render the plug-in reads for a tempo: the last key that reads as it, as the plug-in keeps. */
export function renderPathFor(renders: Record<string, string> | null | undefined, tempo: number): string | undefined {
  if (!renders || typeof renders !== 'object') return undefined;
  let path: string | undefined;
  for (const name in renders) if (parseTempoKey(name) === tempo) path = renders[name];
  return typeof path === 'string' ? path : undefined;
}

function roundHalfAwayFromZero(x: number): number {
  return Math.sign(x) * Math.round(Math.abs(x));
}

/** The render tempo the plug-in chooses for a followed tempo, or 0 without renders. */
export function chooseRender(tempos: readonly number[], bpm: number): number {
  if (tempos.length === 0) return 0;
  const r = roundHalfAwayFromZero(bpm);
  if (tempos.length === 3 && supportedTempos.every((t) => tempos.includes(t)))
    return r <= 126 ? 120 : r <= 138 ? 133 : 145;
  if (tempos.includes(r)) return r;
  let below: number | undefined;
  let above: number | undefined;
  for (const t of tempos) {
    if (t < r) below = below === undefined ? t : Math.max(below, t);
    if (t > r) above = above === undefined ? t : Math.min(above, t);
  }
  if (above === undefined) return below!;
  if (below === undefined) return above;
  return r - below > above - r ? above : below;
}

export function isSupportedTempo(bpm: number): boolean {
  return (supportedTempos as readonly number[]).includes(bpm);
}
