import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { handmadeLibrary } from '../../fixtures/library.ts';
import type { Library } from '../../src/library.ts';
import { launchBrowser, openPage, type Session } from './harness.ts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const libraryPath = '/home/producer/Music/Lumbra/Library';
const status = (state: string, packsFound: number, revision: number, extra: Record<string, unknown> = {}) => ({
  state,
  packsFound,
  revision,
  libraryPath,
  ...extra,
});

/** How many times the page read the library: each reading asks for its first page of elements. */
const readings = (s: Session) => s.requested('api/library-elements/0/').length + s.requests('api/library.json');

describe('the library as the plug-in reads it', () => {
  test('while the first scan runs the page counts the packs found, and reads the library once it is ready', async () => {
    const s = await openPage(browser, { library: handmadeLibrary(), libraryStatus: status('scanning', 0, 0) });
    const { page } = s;
    const reading = page.getByTestId('reading-library');
    await reading.waitFor();
    expect(await reading.textContent()).toBe('Reading your library…0 packs found');

    await s.emit('libraryChanged', status('scanning', 1, 0));
    await page.getByText('1 pack found').waitFor();
    await s.emit('libraryChanged', status('scanning', 2, 0));
    await page.getByText('2 packs found').waitFor();
    expect(await page.getByLabel('Rescan the library').getAttribute('aria-busy')).toBe('true');
    await s.shot('library-scanning');
    // The document would only wait for the scan: the page does not ask before it is ready.
    expect(readings(s)).toBe(0);

    await s.emit('libraryChanged', status('ready', 3, 1));
    await page.locator('.pack').first().waitFor();
    expect(await page.locator('.pack').count()).toBe(3);
    expect(await page.getByTestId('reading-library').count()).toBe(0);
    // Asked for once the pack names are painted.
    await expect.poll(() => readings(s)).toBe(1);
    expect(await page.getByLabel('Rescan the library').getAttribute('aria-busy')).toBe('false');
    await s.context.close();
  });

  test('a scan that fails names the folder and the reason; the producer may look again or choose another', async () => {
    const reasons = [
      ['missing', 'Your library folder was not found'],
      ['notAFolder', 'Your library folder is a file, not a folder'],
      ['unreadable', 'Your library folder cannot be read'],
      ['somethingNew', 'Your library folder cannot be read'],
    ];
    const s = await openPage(browser, {
      library: { rootPath: libraryPath, packs: [] },
      libraryStatus: status('failed', 0, 1, { reason: 'missing' }),
      standin: { folderChoice: '/home/producer/Samples' },
    });
    const { page } = s;
    const panel = page.getByTestId('missing-library');
    for (const [reason, title] of reasons) {
      await s.emit('libraryChanged', status('failed', 0, 1, { reason }));
      await page.getByRole('heading', { name: title }).waitFor();
      expect(await panel.locator('code.path').textContent()).toBe(libraryPath);
    }
    expect(await panel.getByText('Choose a folder…').count()).toBe(1);
    await s.shot('library-failed');

    await panel.getByText('Look again').click();
    expect(await s.events('rescanLibrary')).toEqual([{}]);

    // The folder is back (a disk mounted late): the next index shows its packs.
    s.state.library = handmadeLibrary(libraryPath);
    await s.emit('libraryChanged', status('scanning', 2, 1));
    await page.getByText('2 packs found').waitFor();
    await s.emit('libraryChanged', status('ready', 3, 2));
    await page.locator('.pack').first().waitFor();
    expect(await page.getByTestId('missing-library').count()).toBe(0);

    // A folder that goes away while the page is open is told as well, not left as a stale list.
    await s.emit('libraryChanged', status('failed', 0, 3, { reason: 'missing' }));
    await page.getByRole('heading', { name: 'Your library folder was not found' }).waitFor();
    expect(await page.locator('.pack').count()).toBe(0);
    await s.context.close();
  });

  test('the index kept from the last session shows at once, while its rescan still runs', async () => {
    const s = await openPage(browser, { library: handmadeLibrary(), libraryStatus: status('scanning', 3, 1) });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    expect(await page.getByTestId('reading-library').count()).toBe(0);
    await expect.poll(() => readings(s)).toBe(1);

    // The rescan confirms it: nothing more to read.
    await s.emit('libraryChanged', status('ready', 3, 1));
    await page.waitForTimeout(100);
    expect(readings(s)).toBe(1);
    await s.context.close();
  });

  test('a new revision is read again without losing the open pack, the selection or the playing row', async () => {
    const first = handmadeLibrary();
    const s = await openPage(browser, { library: first, libraryStatus: status('ready', 3, 4) });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    await expect.poll(() => readings(s)).toBe(1);

    await page.locator('.pack', { hasText: 'Midnight Drive' }).click();
    const row = page.locator('.element', { hasText: 'Drums Funk Break' });
    await row.click();
    expect(await s.events('playElement')).toHaveLength(1);

    // The producer asks for a rescan; the list stays on screen while the plug-in reads.
    await page.getByLabel('Rescan the library').click();
    expect(await s.events('rescanLibrary')).toEqual([{}]);
    await s.emit('libraryChanged', status('scanning', 1, 4));
    await page.waitForTimeout(50);
    expect(await page.locator('.element').count()).toBeGreaterThan(0);

    // Meanwhile a pack was added that sorts before every other, so every position moved.
    const added: Library = { ...first, packs: [{ ...first.packs[0], id: 'Aardvark_100_1_0', name: 'Aardvark' }, ...first.packs] };
    s.state.library = added;
    await s.emit('libraryChanged', status('ready', 4, 5));
    await page.waitForFunction(() => document.querySelector('input[type=search]')?.getAttribute('placeholder')?.includes('Midnight Drive'));
    await expect.poll(() => readings(s)).toBe(2);
    await page.waitForTimeout(100);
    expect(await page.locator('.pack-header .pack-name').textContent()).toBe('Midnight Drive');
    expect(await row.getAttribute('class')).toMatch(/\bselected\b/);
    expect(await row.getAttribute('class')).toMatch(/\bplaying\b/);
    // The same revision again (a progress report repeated) reads nothing more.
    await s.emit('libraryChanged', status('ready', 4, 5));
    await page.waitForTimeout(100);
    expect(readings(s)).toBe(2);

    await page.getByLabel('Back to the library').click();
    await page.locator('.pack', { hasText: 'Aardvark' }).waitFor();
    expect(await page.locator('.pack').count()).toBe(4);
    await s.context.close();
  });

  test('without pages of elements the packs show before the whole library arrives; a pack opened meanwhile fills in when it does', async () => {
    let release!: () => void;
    const held = new Promise<void>((done) => (release = done));
    const s = await openPage(browser, { library: handmadeLibrary(), holdLibrary: held, elementPages: false });
    const { page } = s;
    const drive = page.locator('.pack', { hasText: 'Midnight Drive' });
    await drive.waitFor();
    expect(await drive.locator('.pack-count').textContent()).toBe('4 elements');
    expect(s.requests('api/library-packs.json')).toBe(1);
    // Its tens of megabytes would hold up the first paint of the pack names: asked for after it.
    await page.waitForFunction(() => (window as any).__vorlaMetrics?.libraryRequestedMs !== undefined);
    const m = await page.evaluate(() => (window as any).__vorlaMetrics);
    expect(m.libraryRequestedMs).toBeGreaterThanOrEqual(m.firstPacksMs);

    await drive.click();
    await page.getByTestId('reading-elements').waitFor();
    expect(await page.locator('.pack-header .pack-name').textContent()).toBe('Midnight Drive');
    await s.shot('library-packs-first');

    release();
    await page.locator('.element', { hasText: 'Drums Funk Break' }).waitFor();
    // The first page of elements was not found, so the whole document it is.
    expect(s.requests('api/library.json')).toBe(1);
    expect(s.requested('api/library-elements/')).toEqual(['api/library-elements/0/3.json']);
    expect(await page.locator('.element').count()).toBe(4);
    expect(await page.getByTestId('reading-elements').count()).toBe(0);
    await s.context.close();

    // A plug-in without the packs feed: the whole library, as before.
    const older = await openPage(browser, { library: handmadeLibrary(), packsFeed: false, elementPages: false });
    await older.page.locator('.pack').first().waitFor();
    expect(await older.page.locator('.pack').count()).toBe(3);
    expect(await older.page.locator('.pack', { hasText: 'Midnight Drive' }).locator('.pack-count').textContent()).toBe('4 elements');
    await older.context.close();
  });
});
