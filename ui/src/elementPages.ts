// The library's elements read in pages (api/library-elements/<from>/<count>.json) after its packs
// are painted: a library of 10,000 packs is 427 MB as one document, which takes a minute and a
// half to arrive and nearly the largest text a browser holds. Each page is a run of packs, by
// their place in the plug-in's list, with their elements, and the revision of the index it came
// from; the page merges them into the index it shows, so search and previews work on the packs
// that are here while the rest arrive.

import { compareNames, readLibrary, type ElementEntry, type LibraryElement, type LibraryIndex, type LibraryPack, type PackEntry } from './library';

/** Elements a page asks for at once (rounded to whole packs): see bench/README.md "Element pages". */
export const elementsPerPage = 2000;
/** The most packs the plug-in sends in one page. */
export const maxPacksPerPage = 1000;

export interface ElementPage {
  revision: number;
  from: number;
  /** Every pack of the index the page came from. */
  packCount: number;
  /** Each with its id and elements only. */
  packs: { id: string; elements: LibraryElement[] }[];
}

const whole = (v: unknown) => (typeof v === 'number' && Number.isInteger(v) && v >= 0 ? v : null);

/** The page the plug-in sent, or null when it is none (read as the whole document reads its elements). */
export function readElementPage(json: unknown): ElementPage | null {
  if (!json || typeof json !== 'object') return null;
  const v = json as Record<string, unknown>;
  const revision = whole(v.revision);
  const from = whole(v.from);
  const packCount = whole(v.packCount);
  if (revision === null || from === null || packCount === null || !Array.isArray(v.packs)) return null;
  const packs = readLibrary({ packs: v.packs }).packs.map((p) => ({ id: p.id, elements: p.elements }));
  return { revision, from, packCount, packs };
}

/** How many packs from `from` make a page of about `target` elements: at least one, at most the plug-in's limit. */
export function packsForPage(packs: readonly LibraryPack[], from: number, target = elementsPerPage): number {
  let count = 0;
  let elements = 0;
  while (from + count < packs.length && count < maxPacksPerPage && (count === 0 || elements < target)) {
    elements += packs[from + count].elementCount ?? packs[from + count].elements.length;
    count++;
  }
  return Math.max(1, count);
}

/** True once a pack's elements are here (a pack of the packs feed only counts them). */
export const hasElements = (pack: LibraryPack) => pack.elementCount === undefined;

function byName(elements: LibraryElement[]): LibraryElement[] {
  for (let i = 1; i < elements.length; i++)
    if (compareNames(elements[i - 1].name, elements[i].name) > 0) return [...elements].sort((a, b) => compareNames(a.name, b.name));
  return elements;
}

/**
 * The index of the packs feed filling in page by page. Elements are appended as their packs
 * arrive, so an element keeps its place (and id) while later pages come; once every pack is
 * here the index is laid out in name order, as one built from the whole document is.
 */
export class ArrivingElements {
  private readonly packs: PackEntry[];
  private readonly elements: ElementEntry[] = [];
  private readonly positions = new Map<string, number>();
  private arrived = 0;

  constructor(private readonly base: LibraryIndex) {
    this.packs = base.packs.slice();
    this.packs.forEach((p, i) => this.positions.set(p.pack.id, i));
  }

  get packsArrived(): number {
    return this.arrived;
  }

  get complete(): boolean {
    return this.arrived === this.packs.length;
  }

  /**
   * Takes a page's packs; false (taking none of them) when one is not a pack of this library
   * still waiting for its elements, or has another number of elements than the feed said:
   * the library changed since the packs were read.
   */
  add(packs: ElementPage['packs']): boolean {
    const places = packs.map((p) => this.positions.get(p.id));
    const fits = packs.every((p, i) => {
      const entry = places[i] === undefined ? undefined : this.packs[places[i]!];
      return entry !== undefined && !hasElements(entry.pack) && entry.pack.elementCount === p.elements.length;
    });
    if (!fits || new Set(places).size !== places.length) return false;
    packs.forEach((p, i) => {
      const entry = this.packs[places[i]!];
      const { elementCount, ...fields } = entry.pack;
      const pack: LibraryPack = { ...fields, elements: byName(p.elements) };
      const first = this.elements.length;
      for (const element of pack.elements) this.elements.push({ id: this.elements.length, pack, element });
      this.packs[places[i]!] = { ...entry, pack, first, count: pack.elements.length };
      this.arrived++;
    });
    return true;
  }

  /** The index as it stands: the packs that are here with their elements, the others with their count. */
  index(): LibraryIndex {
    if (!this.complete || this.inNameOrder()) return { rootPath: this.base.rootPath, packs: this.packs.slice(), elements: this.elements.slice() };
    // Laid out again once, in the order of the packs: each element keeps its search text.
    const elements: ElementEntry[] = [];
    const packs = this.packs.map((entry) => {
      const first = elements.length;
      for (let i = entry.first; i < entry.first + entry.count; i++) elements.push({ ...this.elements[i], id: elements.length });
      return { ...entry, first };
    });
    return { rootPath: this.base.rootPath, packs, elements };
  }

  private inNameOrder(): boolean {
    let next = 0;
    for (const entry of this.packs) {
      if (entry.first !== next && entry.count > 0) return false;
      next += entry.count;
    }
    return true;
  }
}
