// Resources the plug-in answers below the page's own root. All URLs are relative so the page
// works under any resource-provider root (juce://juce.backend/, https://juce.backend/, a dev server).

import { ArrivingElements, packsForPage, readElementPage } from './elementPages';
import { readLibrary, type Library, type LibraryIndex, type LibraryPack } from './library';
import { metrics } from './metrics';

export interface GlobalSettings {
  onboardingCompleted: boolean;
  sidebarSide: string;
  theme: string;
  language: string;
  currentHostBpm: number;
  /** The preview volume in force (the project's parameter), 0 to 1. */
  volume: number;
  /** False when the host gives no tempo: the page then lets the producer pick one. */
  hostTempo: boolean;
  /** Previews stretched to the host's tempo, keeping their pitch. */
  keepPitch: boolean;
  /** The key such previews are moved into (any key spelling), or "" for their own. */
  previewKey: string;
}

export type SystemInfo = Record<string, unknown>;

/** The library folder the plug-in reads, and whether it found it ("unknown": it did not say). */
export interface LibraryFolder {
  path: string;
  state: 'found' | 'missing' | 'notAFolder' | 'unreadable' | 'unknown';
}

export function libraryFolderOf(info: SystemInfo): LibraryFolder {
  const states = ['found', 'missing', 'notAFolder', 'unreadable'] as const;
  const state = states.find((s) => s === info.libraryFolder) ?? 'unknown';
  return { path: typeof info.libraryPath === 'string' ? info.libraryPath : '', state };
}

export const defaultSettings: GlobalSettings = {
  onboardingCompleted: false,
  sidebarSide: 'right',
  theme: 'dark',
  language: 'en',
  currentHostBpm: 120,
  volume: 1,
  hostTempo: true,
  keepPitch: false,
  previewKey: '',
};

async function fetchJson(url: string): Promise<unknown> {
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.json();
}

export async function loadLibrary(): Promise<Library> {
  const started = performance.now();
  metrics.libraryRequestedMs ??= started;
  const response = await fetch('api/library.json', { cache: 'no-store' });
  if (!response.ok) throw new Error(`api/library.json: ${response.status}`);
  const text = await response.text();
  const received = performance.now();
  const library = readLibrary(JSON.parse(text));
  metrics.libraryTransferMs = received - started;
  metrics.libraryParseMs = performance.now() - received;
  metrics.libraryBytes = text.length;
  return library;
}

/**
 * The packs without their elements (api/library-packs.json), or null from a plug-in without
 * that route: a few hundred kilobytes where the whole library is tens of megabytes.
 */
export async function loadLibraryPacks(): Promise<Library | null> {
  const response = await fetch('api/library-packs.json', { cache: 'no-store' });
  if (!response.ok) return null;
  const text = await response.text();
  metrics.packsBytes = text.length;
  return readLibrary(JSON.parse(text));
}

export type ElementPagesOutcome =
  /** Every pack's elements are here. */
  | { kind: 'done'; index: LibraryIndex }
  /** A plug-in without the route: the whole document it is. */
  | { kind: 'missing' }
  /** The library changed between the packs and a page, or between pages: read again, for `revision`. */
  | { kind: 'changed'; revision: number }
  /** A newer reading took over. */
  | { kind: 'abandoned' };

/**
 * Every pack's elements, in pages of about `elementsPerPage` elements. `packs` are the packs
 * feed's, in the plug-in's order (the ranges name them by place), `base` the index built from
 * them. The next pages are on their way while one is parsed, and each is parsed when the page has a
 * moment to spare, so keys typed meanwhile come first. `expected` is the revision the pages must
 * all carry (null: the first page's). `arrived` hears of each page taken.
 */
export async function loadElementPages(
  packs: readonly LibraryPack[],
  base: LibraryIndex,
  expected: number | null,
  current: () => boolean,
  arrived: (elements: ArrivingElements) => void
): Promise<ElementPagesOutcome> {
  const elements = new ArrivingElements(base);
  const started = performance.now();
  metrics.libraryRequestedMs ??= started;
  const request = (from: number) => {
    const count = packsForPage(packs, from);
    const text = fetch(`api/library-elements/${from}/${count}.json`, { cache: 'no-store' }).then((response) => {
      if (response.status === 404) return null;
      if (!response.ok) throw new Error(`api/library-elements: ${response.status}`);
      return response.text();
    });
    // A page still on its way when the reading ends is not waited for; its failure is nobody's.
    text.catch(() => {});
    return { from, count, text };
  };
  // Two pages on their way at once, the plug-in writing one while the other travels; the first
  // alone, as the browser may still be drawing the pack names on a machine with few cores.
  const queue: ReturnType<typeof request>[] = [];
  let nextFrom = 0;
  const fill = () => {
    while (queue.length < (nextFrom === 0 ? 1 : pagesOnTheirWay) && nextFrom < packs.length) {
      const next = request(nextFrom);
      nextFrom += next.count;
      queue.push(next);
    }
  };
  fill();
  let bytes = 0;
  let parseMs = 0;
  let indexMs = 0;
  while (queue.length > 0) {
    const pending = queue.shift()!;
    const text = await pending.text;
    if (!current()) return { kind: 'abandoned' };
    if (text === null) return { kind: 'missing' };
    fill();
    await spareMoment();
    if (!current()) return { kind: 'abandoned' };
    const parsing = performance.now();
    const page = readElementPage(JSON.parse(text));
    parseMs += performance.now() - parsing;
    bytes += text.length;
    if (!page) throw new Error('api/library-elements: not a page of elements');
    expected ??= page.revision;
    const merging = performance.now();
    if (page.revision !== expected || page.packCount !== packs.length || page.from !== pending.from || !elements.add(page.packs))
      return { kind: 'changed', revision: page.revision };
    indexMs += performance.now() - merging;
    metrics.elementPages = (metrics.elementPages ?? 0) + 1;
    arrived(elements);
  }
  metrics.libraryTransferMs = performance.now() - started;
  metrics.libraryParseMs = parseMs;
  metrics.libraryBytes = bytes;
  const laying = performance.now();
  const index = elements.index();
  metrics.indexMs = indexMs + performance.now() - laying;
  return { kind: 'done', index };
}

const pagesOnTheirWay = 2;

/** When the page has a moment to spare, or within a tenth of a second (a busy or hidden page
 * may have none, and an engine need not keep the idle callback's own time limit). */
function spareMoment(): Promise<void> {
  return new Promise((done) => {
    if (!('requestIdleCallback' in window)) return void setTimeout(done, 0);
    const limit = setTimeout(done, 100);
    requestIdleCallback(() => {
      clearTimeout(limit);
      done();
    });
  });
}

export async function loadSettings(): Promise<GlobalSettings> {
  const v = (await fetchJson('api/global-settings.json')) as Record<string, unknown>;
  const text = (x: unknown, fallback: string) => (typeof x === 'string' ? x : fallback);
  return {
    onboardingCompleted: v?.onboardingCompleted === true,
    sidebarSide: text(v?.sidebarSide, defaultSettings.sidebarSide),
    theme: text(v?.theme, defaultSettings.theme),
    language: text(v?.language, defaultSettings.language),
    currentHostBpm:
      typeof v?.currentHostBpm === 'number' ? Math.round(v.currentHostBpm) : defaultSettings.currentHostBpm,
    volume: typeof v?.volume === 'number' && Number.isFinite(v.volume) ? Math.min(1, Math.max(0, v.volume)) : defaultSettings.volume,
    // Only an explicit false: a plug-in that does not say keeps the host-driven page.
    hostTempo: v?.hostTempo !== false,
    keepPitch: v?.keepPitch === true,
    previewKey: text(v?.previewKey, defaultSettings.previewKey),
  };
}

export async function loadSystemInfo(): Promise<SystemInfo> {
  const v = await fetchJson('api/system-info.json');
  return v && typeof v === 'object' ? (v as SystemInfo) : {};
}

export async function fetchPeaks(): Promise<number[]> {
  return toPeaks(await fetchJson('api/waveform-peaks'));
}

export function toPeaks(v: unknown): number[] {
  return Array.isArray(v) ? v.map((x) => (typeof x === 'number' && Number.isFinite(x) ? x : 0)) : [];
}

// The plug-in decodes "+" as a space, so "+" must travel as %2B; encodeURIComponent does that.
export const coverUrl = (path: string) => 'api/covers/' + encodeURIComponent(path);
