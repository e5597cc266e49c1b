// The library index as the plug-in serves it (api/library.json), flattened once into one array
// of elements so that filters and search run over plain arrays at typing speed.

import { keySpellings } from './musicalKeys';
import { renderTempos } from './tempo';

export interface LibraryElement {
  name: string;
  category: string;
  subcategory: string;
  key: string | null;
  bpm: number;
  device: string;
  hasProjectFolder: boolean;
  alcPath: string;
  renders: Record<string, string>;
}

export interface LibraryPack {
  id: string;
  name: string;
  key: string | null;
  bpm: number;
  version: string;
  author: string;
  checkedBy: string;
  genre: string;
  coverPath: string;
  elements: LibraryElement[];
  /** How many elements the pack has, as the packs feed tells it before the elements arrive. */
  elementCount?: number;
}

export interface Library {
  rootPath: string;
  packs: LibraryPack[];
}

export interface ElementEntry {
  /** Position in LibraryIndex.elements; stable for the life of the index. */
  id: number;
  pack: LibraryPack;
  element: LibraryElement;
  /** Made on first use (renderTempos, searchText): the first paint should not wait for 50,000 of them. */
  tempos?: number[];
  text?: string;
}

export function renderTemposOf(entry: ElementEntry): number[] {
  return (entry.tempos ??= renderTempos(entry.element.renders));
}

/**
 * Lower-case searchable text with underscores read as spaces: the element's own fields, its
 * pack's name, genre, author and checker, and its key in every spelling (G♯m, G#m, Gsm, A♭m).
 */
export function searchText(entry: ElementEntry): string {
  const e = entry.element;
  const p = entry.pack;
  return (entry.text ??= normalise(
    [e.name, e.category, e.subcategory, e.device, p.name, p.genre, p.author, p.checkedBy, ...keySpellings(e.key)].join(' ')
  ));
}

/** Builds every element's search text ahead of the first search, in slices between frames. */
export function prepareSearch(index: LibraryIndex, slice = 5000): Promise<void> {
  return new Promise((done) => {
    let at = 0;
    const step = () => {
      const end = Math.min(index.elements.length, at + slice);
      for (; at < end; at++) searchText(index.elements[at]);
      if (at < index.elements.length) setTimeout(step, 0);
      else done();
    };
    setTimeout(step, 0);
  });
}

export interface PackEntry {
  index: number;
  pack: LibraryPack;
  text: string;
  /** Range of this pack's elements in LibraryIndex.elements. */
  first: number;
  count: number;
}

export interface LibraryIndex {
  rootPath: string;
  packs: PackEntry[];
  elements: ElementEntry[];
}

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

/**
 * A name as people read it. A name that is no UTF-8 on disk (a Latin-1 pack from a Windows
 * archive, say) arrives with each such byte as the character U+10FF00 + byte, so that the path
 * names the same file again; shown, that byte reads as its Latin-1 letter, as the archive meant.
 * Only for what is shown: paths go back to the plug-in exactly as the JSON gave them.
 */
export function displayText(text: string): string {
  // Every such character is written with the high surrogate \uDBFF; other names skip the scan.
  if (!text.includes('\uDBFF')) return text;
  return text.replace(/[\u{10FF00}-\u{10FFFF}]/gu, (c) => String.fromCharCode(c.codePointAt(0)! - 0x10ff00));
}

const shown = (v: unknown): string => displayText(str(v));
const int = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? Math.trunc(v) : 0);

export function normalise(text: string): string {
  return text.toLowerCase().replaceAll('_', ' ');
}

/** Reads the parsed JSON defensively: a field of the wrong type takes its empty value. */
export function readLibrary(json: unknown): Library {
  const root = (json && typeof json === 'object' ? json : {}) as Record<string, unknown>;
  const packs = Array.isArray(root.packs) ? root.packs : [];
  return {
    rootPath: str(root.rootPath),
    packs: packs.map((p: any): LibraryPack => ({
      id: str(p?.id),
      name: shown(p?.name),
      key: typeof p?.key === 'string' ? p.key : null,
      bpm: int(p?.bpm),
      version: shown(p?.version),
      author: shown(p?.author),
      checkedBy: shown(p?.checkedBy),
      genre: shown(p?.genre),
      coverPath: str(p?.coverPath),
      // Only the packs feed says it; a pack of the whole document counts its elements.
      ...(Array.isArray(p?.elements) ? {} : { elementCount: Math.max(0, int(p?.elementCount)) }),
      elements: (Array.isArray(p?.elements) ? p.elements : []).map(
        (e: any): LibraryElement => ({
          name: shown(e?.name),
          category: shown(e?.category),
          subcategory: shown(e?.subcategory),
          key: typeof e?.key === 'string' ? e.key : null,
          bpm: int(e?.bpm),
          device: shown(e?.device),
          hasProjectFolder: e?.hasProjectFolder === true,
          alcPath: str(e?.alcPath),
          // Kept as the very object the JSON gave: "playElement" must hand it back unchanged.
          renders: e?.renders && typeof e.renders === 'object' && !Array.isArray(e.renders) ? e.renders : {},
        })
      ),
    })),
  };
}

const collator = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });

/**
 * Names in the order a person reads them: numbers by value ("Pack 61" before "Pack 561"),
 * case aside; names that differ only in case keep a fixed order.
 */
export function compareNames(a: string, b: string): number {
  return collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
}

function sortedByName<T>(items: readonly T[], name: (item: T) => string): T[] {
  // Most libraries arrive in this order already; checking is much cheaper than sorting.
  for (let i = 1; i < items.length; i++)
    if (compareNames(name(items[i - 1]), name(items[i])) > 0) return [...items].sort((a, b) => compareNames(name(a), name(b)));
  return items as T[];
}

/** The library in natural name order: packs by name, each pack's elements by name. */
export function buildIndex(library: Library): LibraryIndex {
  const elements: ElementEntry[] = [];
  const packs: PackEntry[] = sortedByName(library.packs, (p) => p.name).map((pack, index) => {
    const first = elements.length;
    const packText = normalise(pack.name);
    for (const element of sortedByName(pack.elements, (e) => e.name)) elements.push({ id: elements.length, pack, element });
    return {
      index,
      pack,
      first,
      count: pack.elements.length,
      text: normalise([packText, pack.key ?? '', String(pack.bpm), pack.author, pack.genre, pack.checkedBy].join(' ')),
    };
  });
  return { rootPath: library.rootPath, packs, elements };
}

/** The same element in another index of the library (after a rescan), by pack id and name. */
export function sameElementIn(index: LibraryIndex, entry: ElementEntry): ElementEntry | null {
  const pack = samePackIn(index, entry.pack.id);
  if (!pack) return null;
  for (let i = pack.first; i < pack.first + pack.count; i++) if (index.elements[i].element.name === entry.element.name) return index.elements[i];
  return null;
}

export function samePackIn(index: LibraryIndex, packId: string): PackEntry | null {
  return index.packs.find((p) => p.pack.id === packId) ?? null;
}

/** "1 element", "2 elements". */
export function counted(n: number, noun: string): string {
  return `${n.toLocaleString('en')} ${noun}${n === 1 ? '' : 's'}`;
}

export function packElements(index: LibraryIndex, pack: PackEntry): ElementEntry[] {
  return index.elements.slice(pack.first, pack.first + pack.count);
}

// ---- filters ----

export interface ElementFilter {
  category: string | null;
  key: string | null;
  bpm: number | null;
}

export const noFilter: ElementFilter = { category: null, key: null, bpm: null };

/** The value a filter matches for elements without a key. */
export const noKey = '—';

/** What a favourite is kept under: pack id and element name survive a rescan, positions do not. */
export function favouriteKey(packId: string, elementName: string): string {
  return packId + '\u0000' + elementName;
}

export const favouriteKeyOf = (entry: ElementEntry) => favouriteKey(entry.pack.id, entry.element.name);

export function isFilterActive(f: ElementFilter): boolean {
  return f.category !== null || f.key !== null || f.bpm !== null;
}

export function applyFilter(entries: readonly ElementEntry[], f: ElementFilter): ElementEntry[] {
  if (!isFilterActive(f)) return entries as ElementEntry[];
  return entries.filter(
    ({ element: e }) =>
      (f.category === null || e.category === f.category) &&
      (f.key === null || (e.key ?? noKey) === f.key) &&
      (f.bpm === null || e.bpm === f.bpm)
  );
}

export interface FilterOptions {
  categories: string[];
  keys: string[];
  tempos: number[];
}

/** The choices each filter offers for a list: only values that occur in it. */
export function filterOptions(entries: readonly ElementEntry[]): FilterOptions {
  const categories = new Set<string>();
  const keys = new Set<string>();
  const tempos = new Set<number>();
  for (const { element: e } of entries) {
    if (e.category) categories.add(e.category);
    keys.add(e.key ?? noKey);
    if (e.bpm > 0) tempos.add(e.bpm);
  }
  return {
    categories: [...categories].sort(),
    keys: [...keys].sort(compareKeys),
    tempos: [...tempos].sort((a, b) => a - b),
  };
}

function compareKeys(a: string, b: string): number {
  if (a === noKey) return 1;
  if (b === noKey) return -1;
  return a < b ? -1 : a > b ? 1 : 0;
}

// ---- search ----

export function queryTerms(query: string): string[] {
  return normalise(query).split(/\s+/).filter(Boolean);
}

export function matchesAll(text: string, terms: readonly string[]): boolean {
  for (const t of terms) if (!text.includes(t)) return false;
  return true;
}

export interface SearchResult {
  query: string;
  packs: PackEntry[];
  elements: ElementEntry[];
  /** False for a first screenful: the hits found before the limit; the rest are still to come. */
  complete: boolean;
}

/** A stretch of a list still to look at, in library order. */
interface Stretch {
  list: readonly ElementEntry[];
  at: number;
  end: number;
}

/**
 * One query's scan: the hits found so far and what is left to look at, both in library order.
 * A scan stopped at a first screenful keeps its place, and so does one whose rest was being
 * found when the next key came.
 */
interface Scan {
  terms: string[];
  packs: PackEntry[];
  hits: ElementEntry[];
  rest: Stretch[];
}

/** Looks at up to `budget` more entries of the scan's rest, stopping at `limit` hits. */
function advance(scan: Scan, limit: number, budget = Infinity): void {
  const { hits, rest, terms } = scan;
  while (rest.length > 0 && hits.length < limit && budget > 0) {
    const s = rest[0];
    const end = Math.min(s.end, s.at + budget);
    budget -= end - s.at;
    for (; s.at < end && hits.length < limit; s.at++) if (matchesAll(searchText(s.list[s.at]), terms)) hits.push(s.list[s.at]);
    if (s.at === s.end) rest.shift();
  }
}

/**
 * Search over every pack and element: each word of the query must occur somewhere in the
 * entry's text. Typing usually extends the previous query, so a refined query only scans the
 * previous hits instead of the whole library. Either scan can stop at a first screenful of hits
 * (`limit`), so the list paints at typing speed; `finish` then finds the rest in slices between
 * frames. (The previous hits can be most of the library: one letter matches 420,000 of 500,000
 * elements, and narrowing those at once took longer than a frame.)
 */
export class Searcher {
  private last: Scan | null = null;
  private readonly unfinished = new WeakMap<SearchResult, Scan>();

  constructor(private readonly index: LibraryIndex) {}

  search(query: string, limit = Infinity): SearchResult {
    const terms = queryTerms(query);
    if (terms.length === 0) return { query, packs: [], elements: [], complete: true };
    // A refined query looks at the previous query's hits found so far, then at what that query
    // had not looked at yet: a key typed before the previous one's rest was found still narrows.
    const base = this.last && refines(terms, this.last.terms) ? this.last : null;
    const scan: Scan = {
      terms,
      packs: (base ? base.packs : this.index.packs).filter((p) => matchesAll(p.text, terms)),
      hits: [],
      rest: base
        ? [{ list: base.hits, at: 0, end: base.hits.length }, ...base.rest.map((s) => ({ ...s }))]
        : [{ list: this.index.elements, at: 0, end: this.index.elements.length }],
    };
    advance(scan, limit);
    this.last = scan;
    const complete = scan.rest.length === 0;
    // A first screenful is a copy: the scan goes on filling its own list.
    const result = { query, packs: scan.packs, elements: complete ? scan.hits : [...scan.hits], complete };
    if (!complete) this.unfinished.set(result, scan);
    return result;
  }

  /**
   * The whole result of a search that stopped at its limit, found in slices of `slice` elements
   * with a macrotask between them, so keys typed meanwhile are handled at once. `cancelled` is
   * asked between slices: a result nobody waits for any more is dropped, and so is one that a
   * newer search has replaced (its slices would only slow down the painting of the newer hits;
   * what was found stays for the next key to narrow).
   */
  finish(partial: SearchResult, cancelled: () => boolean, slice = 4000): Promise<SearchResult | null> {
    const scan = this.unfinished.get(partial);
    if (!scan || partial.complete) return Promise.resolve(partial);
    return new Promise((done) => {
      const step = () => {
        if (cancelled() || this.last !== scan) return done(null);
        advance(scan, Infinity, slice);
        if (scan.rest.length > 0) return void setTimeout(step, 0);
        done({ query: partial.query, packs: scan.packs, elements: scan.hits, complete: true });
      };
      setTimeout(step, 0);
    });
  }
}

/**
 * True when every entry matching `terms` also matched `previous`: each previous term is
 * contained in the term at the same place (words only ever grew or new words were added).
 */
export function refines(terms: readonly string[], previous: readonly string[]): boolean {
  if (previous.length === 0 || terms.length < previous.length) return false;
  return previous.every((p, i) => terms[i].includes(p));
}
