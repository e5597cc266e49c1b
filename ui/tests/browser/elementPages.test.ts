import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { generateLibrary } from '../../fixtures/library.ts';
import type { Library } from '../../src/library.ts';
import { launchBrowser, openPage } from './harness.ts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const status = (state: string, packsFound: number, revision: number) => ({ state, packsFound, revision, libraryPath: '/home/producer/Music/Lumbra/Library' });

/** A gate a test opens when it wants. */
function gate() {
  let open!: () => void;
  const opened = new Promise<void>((done) => (open = done));
  return { opened, open };
}

// 120 packs of 50 elements: three pages of 40 packs (2,000 elements) each.
const packs = 120;
const lastPage = 'api/library-elements/80/40.json';

describe('elements in pages', () => {
  test('elements arrive in pages: search covers what is here and says so, and finds the last page once it arrived', async () => {
    const library = generateLibrary({ packs, elementsPerPack: 50 });
    const last = library.packs[packs - 1];
    const wanted = last.elements.find((e) => Object.keys(e.renders).length > 0)!;
    const held = gate();
    const asked: string[] = [];
    const s = await openPage(browser, {
      library,
      libraryStatus: status('ready', packs, 1),
      beforeElementPage: (path) => {
        asked.push(path);
        return path === lastPage ? held.opened : undefined;
      },
    });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    await expect.poll(() => asked).toEqual(['api/library-elements/0/40.json', 'api/library-elements/40/40.json', lastPage]);

    // The first two pages are searchable; the note says how far search reaches.
    const search = page.getByLabel('Search', { exact: true });
    const first = library.packs[0].elements[0];
    await search.fill(`${library.packs[0].name} ${first.name}`.replaceAll('_', ' '));
    await page.locator('.element').first().waitFor();
    const note = page.getByTestId('reading-more-elements');
    await expect.poll(() => note.textContent()).toBe('Searching 80 packs of 120; reading the rest…');
    await s.shot('element-pages-arriving');

    const query = `${last.name} ${wanted.name}`.replaceAll('_', ' ');
    await search.fill(query);
    await page.waitForTimeout(100);
    expect(await page.locator('.element').count()).toBe(0);

    // A pack whose elements are still on their way says so; one that is here lists them.
    await search.fill('');
    await search.fill(last.name);
    await page.locator('.chip', { hasText: last.name }).click();
    await page.getByTestId('reading-elements').waitFor();
    await page.getByLabel('Back to the library').click();

    held.open();
    await search.fill(query);
    const row = page.locator(`.element[title="${last.name} · ${wanted.name.replaceAll('_', ' ')}"]`);
    await row.waitFor();
    await expect.poll(() => note.count()).toBe(0);
    await row.click();
    // The renders go back to the plug-in exactly as the page of elements gave them.
    expect((await s.events('playElement')).at(-1)).toMatchObject({ renders: wanted.renders });
    expect(s.requests('api/library.json')).toBe(0);
    await s.context.close();
  });

  test('a revision that changes between pages reads the library again for the new one', async () => {
    const before = generateLibrary({ packs, elementsPerPack: 50 });
    const after: Library = { ...before, packs: [{ ...before.packs[3], id: 'Aardvark_120_1_0', name: 'Aardvark' }, ...before.packs] };
    const held = gate();
    const asked: string[] = [];
    const s = await openPage(browser, {
      library: before,
      libraryStatus: status('ready', packs, 1),
      beforeElementPage: (path) => {
        asked.push(path);
        return asked.length === 2 ? held.opened : undefined;
      },
    });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    await expect.poll(() => asked.slice(0, 2)).toEqual(['api/library-elements/0/40.json', 'api/library-elements/40/40.json']);

    // The plug-in publishes a new index while the second page is on its way; its event comes later.
    s.state.library = after;
    s.state.libraryStatus = status('ready', packs + 1, 2);
    held.open();
    const search = page.getByLabel('Search', { exact: true });
    await search.fill('aardvark');
    await page.locator('.chip', { hasText: 'Aardvark' }).waitFor();
    await expect.poll(() => page.locator('.element').count()).toBeGreaterThan(0);
    expect(s.requested('api/library-elements/0/')).toHaveLength(2);
    expect(s.requests('api/library-packs.json')).toBe(2);

    // The event for the revision already read asks for nothing more.
    await s.emit('libraryChanged', status('ready', packs + 1, 2));
    await page.waitForTimeout(200);
    expect(s.requested('api/library-elements/0/')).toHaveLength(2);
    expect(s.requests('api/library.json')).toBe(0);
    await s.context.close();
  });
});
