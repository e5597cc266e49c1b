// Timings the page records about itself, read by the browser benchmark and tests
// (window.__vorlaMetrics). All times are milliseconds since navigation start or durations.

export interface Metrics {
  /** Receiving the library: the whole document, or every page of elements (their parsing included). */
  libraryTransferMs?: number;
  /** Pages of elements read; none when the whole document was. */
  elementPages?: number;
  libraryParseMs?: number;
  /** Characters of library JSON text received. */
  libraryBytes?: number;
  indexMs?: number;
  elementCount?: number;
  /** When the first pack names were painted (from the packs feed when the plug-in has it). */
  firstPacksMs?: number;
  /** When the whole library was first asked for. */
  libraryRequestedMs?: number;
  /** Characters of the packs feed received. */
  packsBytes?: number;
  /** When the first elements were shown while the rest arrive in pages. */
  firstElementsMs?: number;
  /** When the whole library was painted, elements and all. */
  firstRenderMs?: number;
  /** When every element's search text was built (after the first render). */
  searchReadyMs?: number;
  lastSearchMs?: number;
  /** When the last search that painted a first screenful had found all its hits. */
  lastSearchCompleteMs?: number;
}

export const metrics: Metrics = {};
(globalThis as { __vorlaMetrics?: Metrics }).__vorlaMetrics = metrics;
