// Page benchmark (npm run bench:page): time to the first pack names, first render and search
// latency in Chromium for a large library (1,000 packs of 50 elements, or VORLA_PAGE_PACKS
// packs), against 10 packs measured in the same run, plus the gzipped size of the built page.
// Prints figures; asserts nothing about time.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { afterAll, beforeAll, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { generateLibrary } from '../../fixtures/library.ts';
import { distDir, launchBrowser, openPage } from '../browser/harness.ts';
import { typeAndTime, typedQuery } from './typing.ts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = 3;
const largePacks = Math.max(1, Math.trunc(Number(process.env.VORLA_PAGE_PACKS ?? 1000)) || 1000);
// Past 1,000 packs the whole document alone (about 8 kB a pack) would take minutes a run.
const measureWholeDocument = largePacks <= 1000;
// A 10,000-pack library's 420 MB document takes a minute to arrive on a loaded machine.
const loadTimeout = 30000 + largePacks * 60;

async function measure(packs: number, packsFeed = true, elementPages = true) {
  const library = generateLibrary({ packs, elementsPerPack: 50 });
  const samples: Record<string, number[]> = {};
  const add = (k: string, v: number) => (samples[k] ??= []).push(v);
  for (let r = 0; r < runs; r++) {
    const s = await openPage(browser, { library, loopbackServer: true, packsFeed, elementPages });
    const { page } = s;
    await page.waitForFunction(() => (window as any).__vorlaMetrics?.firstRenderMs !== undefined, null, { timeout: loadTimeout });
    await page.waitForFunction(() => (window as any).__vorlaMetrics?.searchReadyMs !== undefined, null, { timeout: loadTimeout });
    const m = await page.evaluate(() => (window as any).__vorlaMetrics);
    add('first pack names (ms after navigation)', m.firstPacksMs);
    add('first elements searchable (ms after navigation)', m.firstElementsMs ?? m.firstRenderMs);
    add('first render (ms after navigation)', m.firstRenderMs);
    add('search ready (ms after navigation)', m.searchReadyMs);
    add('library transfer', m.libraryTransferMs);
    add('library JSON parse', m.libraryParseMs);
    add('index build', m.indexMs);
    add('library MB', m.libraryBytes / 1e6);
    add('packs feed MB', (m.packsBytes ?? 0) / 1e6);
    add('pages of elements', m.elementPages ?? 0);
    const perKey = await page.evaluate(typeAndTime, typedQuery);
    add('keystroke to painted results, first key', perKey[0]);
    add('keystroke to painted results, later keys', median(perKey.slice(1)));
    add('search compute, last key', (await page.evaluate(() => (window as any).__vorlaMetrics.lastSearchMs)) as number);
    await s.context.close();
  }
  return Object.fromEntries(Object.entries(samples).map(([k, v]) => [k, median(v)]));
}

function shippedSize() {
  let raw = 0;
  let gzip = 0;
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else {
        const bytes = readFileSync(path);
        raw += bytes.length;
        gzip += gzipSync(bytes, { level: 9 }).length;
      }
    }
  };
  walk(distDir);
  return { raw, gzip };
}

// 10 packs and the large library of 50 elements each (elements in pages after the packs); the
// large library also with the whole document after the packs (a plug-in without pages of
// elements), and without the packs feed (the whole document first), which is how the first pack
// names arrived before the feed.
test('page figures', async () => {
  const baseline = await measure(10);
  const large = await measure(largePacks);
  const unpaged = measureWholeDocument ? await measure(largePacks, true, false) : null;
  const whole = measureWholeDocument ? await measure(largePacks, false, false) : null;
  const column = (v: number | undefined) => (v === undefined ? '—' : v.toFixed(1)).padStart(11);
  const lines = Object.keys(large).map(
    (k) =>
      `${k.padEnd(48)}${column(baseline[k])}${column(large[k])}${unpaged ? column(unpaged[k]).padStart(15) : ''}${whole ? column(whole[k]).padStart(15) : ''}   x${(large[k] / baseline[k]).toFixed(1)}`
  );
  const size = shippedSize();
  const heading =
    `${largePacks} packs`.padStart(11) + (unpaged ? `${largePacks}, no pages`.padStart(15) : '') + (whole ? `${largePacks}, no feed`.padStart(15) : '');
  console.log(
    [
      `${('median of ' + runs + ' runs').padEnd(48)}   10 packs${heading}  ratio`,
      ...lines,
      `shipped page: ${size.raw} bytes, ${size.gzip} bytes gzipped`,
    ].join('\n')
  );
}, 600000 + largePacks * 600);
