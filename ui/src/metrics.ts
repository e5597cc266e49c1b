// Timings the page records about itself, read by the browser benchmark and tests
// (window.__vorlaMetrics). All times are milliseconds since navigation start or durations.

export interface Metrics {
  libraryTransferMs?: number;
  libraryParseMs?: number;
  /** Characters of library JSON text received. */
  libraryBytes?: number;
  indexMs?: number;
  elementCount?: number;
  firstRenderMs?: number;
  /** When every element's search text was built (after the first render). */
  searchReadyMs?: number;
  lastSearchMs?: number;
}

export const metrics: Metrics = {};
(globalThis as { __vorlaMetrics?: Metrics }).__vorlaMetrics = metrics;
