// Search over 50,000 elements while typing: incremental (each key narrows the previous hits)
// against a fresh scan of the whole library per key, in the same run. npm run bench.

import { bench, describe } from 'vitest';
import { generateLibrary } from '../../fixtures/library';
import { buildIndex, prepareSearch, Searcher } from '../../src/library';

const index = buildIndex(generateLibrary({ packs: 500, elementsPerPack: 100 }));
await prepareSearch(index, index.elements.length);
const typed = 'bass wobble 12';
const keystrokes = Array.from({ length: typed.length }, (_, i) => typed.slice(0, i + 1));

describe(`typing "${typed}" over ${index.elements.length} elements`, () => {
  bench('fresh scan per key (baseline)', () => {
    for (const q of keystrokes) new Searcher(index).search(q);
  });
  bench('incremental', () => {
    const s = new Searcher(index);
    for (const q of keystrokes) s.search(q);
  });
});
