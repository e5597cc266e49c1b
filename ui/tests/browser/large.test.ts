import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { generateLibrary } from '../../fixtures/library.ts';
import { buildIndex, Searcher } from '../../src/library.ts';
import { launchBrowser, openPage } from './harness.ts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

test('50,000 elements: the lists stay virtual, search finds what the index finds, the last row is reachable', async () => {
  const library = generateLibrary({ packs: 500, elementsPerPack: 100 });
  const s = await openPage(browser, { library, loopbackServer: true });
  const { page } = s;
  await page.waitForFunction(() => (window as any).__vorlaMetrics?.firstRenderMs !== undefined, null, { timeout: 60000 });
  expect(await page.evaluate(() => (window as any).__vorlaMetrics.elementCount)).toBe(50000);
  expect(await page.locator('.pack').count()).toBeLessThan(40);
  await s.shot('large-library');

  // One letter matches most of the library: the first screenful of hits paints at once, the rest
  // replace it; arrow keys move through whichever is shown, and the selection stays.
  const search = page.getByLabel('Search', { exact: true });
  const wide = new Searcher(buildIndex(library)).search('a').elements;
  await search.press('a');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
  await page.waitForFunction((n) => document.querySelector('.filters .count')?.textContent === String(n), wide.length);
  const selected = page.locator('.element.selected');
  expect(await selected.getAttribute('data-id')).toBe(String(wide[2].id));
  await page.keyboard.press('ArrowDown');
  expect(await selected.getAttribute('data-id')).toBe(String(wide[3].id));
  await search.fill('');

  const query = 'bass wob';
  const expected = new Searcher(buildIndex(library)).search(query).elements;
  await search.pressSequentially(query);
  await page.waitForFunction((n) => document.querySelector('.filters .count')?.textContent === String(n), expected.length);
  expect(expected.length).toBeGreaterThan(100);
  expect(await page.locator('.element').count()).toBeLessThan(40);

  // Scrolling to the end shows the last hit in its place.
  await page.locator('.vlist.elements').evaluate((el) => (el.scrollTop = el.scrollHeight));
  const last = expected[expected.length - 1];
  await page.locator(`.element[data-id="${last.id}"]`).waitFor();
  await s.shot('large-search-end');
  // A changed query is a new list: it starts at the top again.
  await search.press('b');
  await page.waitForFunction(() => document.querySelector('.vlist.elements')?.scrollTop === 0);

  const metrics = await page.evaluate(() => (window as any).__vorlaMetrics);
  console.log(`50,000 elements: first render ${metrics.firstRenderMs.toFixed(0)} ms after navigation start ` +
    `(library transfer ${metrics.libraryTransferMs.toFixed(0)} ms, parse ${metrics.libraryParseMs.toFixed(0)} ms, index ${metrics.indexMs.toFixed(0)} ms); last search ${metrics.lastSearchMs.toFixed(2)} ms`);
  await s.context.close();
}, 90000);
