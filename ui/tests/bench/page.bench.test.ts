// Page benchmark (npm run bench:page): time to first render and search latency in Chromium for
// a 50,000-element library, against a 500-element baseline measured in the same run, plus the
// gzipped size of the built page. Prints figures; asserts nothing about time.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { afterAll, beforeAll, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { generateLibrary } from '../../fixtures/library.ts';
import { distDir, launchBrowser, openPage } from '../browser/harness.ts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = 3;

async function measure(elements: number, packsFeed = true) {
  const library = generateLibrary({ packs: elements / 50, elementsPerPack: 50 });
  const samples: Record<string, number[]> = {};
  const add = (k: string, v: number) => (samples[k] ??= []).push(v);
  for (let r = 0; r < runs; r++) {
    const s = await openPage(browser, { library, loopbackServer: true, packsFeed });
    const { page } = s;
    await page.waitForFunction(() => (window as any).__vorlaMetrics?.firstRenderMs !== undefined, null, { timeout: 30000 });
    await page.waitForFunction(() => (window as any).__vorlaMetrics?.searchReadyMs !== undefined, null, { timeout: 30000 });
    const m = await page.evaluate(() => (window as any).__vorlaMetrics);
    add('first pack names (ms after navigation)', m.firstPacksMs);
    add('first render (ms after navigation)', m.firstRenderMs);
    add('search ready (ms after navigation)', m.searchReadyMs);
    add('library transfer', m.libraryTransferMs);
    add('library JSON parse', m.libraryParseMs);
    add('index build', m.indexMs);
    add('library MB', m.libraryBytes / 1e6);
    add('packs feed MB', (m.packsBytes ?? 0) / 1e6);
    // Type a query key by key; each keystroke is timed from the input event to the next frame.
    const perKey: number[] = await page.evaluate(async (query) => {
      const input = document.querySelector('input[type=search]') as HTMLInputElement;
      const frame = () => new Promise((done) => requestAnimationFrame(() => done(null)));
      const times: number[] = [];
      for (let i = 1; i <= query.length; i++) {
        const t0 = performance.now();
        input.value = query.slice(0, i);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await frame();
        await frame();
        times.push(performance.now() - t0);
      }
      return times;
    }, 'bass wobble');
    add('keystroke to painted results, first key', perKey[0]);
    add('keystroke to painted results, median key', median(perKey));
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

// 10 and 1,000 packs of 50 elements; the large library also without the packs feed (the whole
// document first), which is how the first pack names arrived before the feed.
test('page figures', async () => {
  const baseline = await measure(500);
  const large = await measure(50000);
  const whole = await measure(50000, false);
  const column = (v: number) => v.toFixed(1).padStart(11);
  const lines = Object.keys(large).map(
    (k) => `${k.padEnd(42)}${column(baseline[k])}${column(large[k])}${column(whole[k])}   x${(large[k] / baseline[k]).toFixed(1)}`
  );
  const size = shippedSize();
  console.log(
    [
      `${('median of ' + runs + ' runs').padEnd(42)}   10 packs 1000 packs  1000, no feed  ratio`,
      ...lines,
      `shipped page: ${size.raw} bytes, ${size.gzip} bytes gzipped`,
    ].join('\n')
  );
}, 600000);
