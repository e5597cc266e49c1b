import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { handmadeLibrary } from '../../fixtures/library.ts';
import { buildIndex, Searcher, type Library } from '../../src/library.ts';
import { launchBrowser, openPage } from './harness.ts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const rowNames = (page: import('playwright-core').Page) => page.locator('.element .element-name').allTextContents();

describe('browsing', () => {
  test('library grid with covers, a pack with its elements, and the list layout', async () => {
    const s = await openPage(browser, { library: handmadeLibrary() });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    expect(await page.locator('.pack .pack-name').allTextContents()).toEqual(['C++ Tools', 'Midnight Drive', 'Sunset Tape']);
    const drive = page.locator('.pack', { hasText: 'Midnight Drive' });
    expect(await drive.textContent()).toContain('Am · 120 BPM · v1.0');
    expect(await drive.textContent()).toContain('Night Shift Audio · Deep House');

    // Both covers load; the one whose path holds "+" only does when sent as %2B.
    await page.waitForFunction(() => [...document.querySelectorAll('img.cover')].every((i) => (i as HTMLImageElement).naturalWidth > 0));
    const src = await page.locator('.pack', { hasText: 'C++ Tools' }).locator('img').getAttribute('src');
    expect(src).toBe('api/covers/' + encodeURIComponent(handmadeLibrary().packs[0].coverPath));
    expect(src).toContain('cover%2Bart.png');
    expect(await page.locator('.pack', { hasText: 'Sunset Tape' }).locator('.cover.placeholder').textContent()).toBe('ST');
    await s.shot('library-grid');

    await drive.click();
    await page.locator('.pack-header').waitFor();
    expect(await page.locator('.pack-header').textContent()).toContain('Checked by QA Desk');
    expect(await rowNames(page)).toEqual([
      'Bass Wobble Fm 140 Wavetable',
      'Drums Funk Break 96 Drum Rack',
      'Live Instrument Warm Pad Am 90 Instrument Rack',
      'Vox Chop Am',
    ]);
    const drums = page.locator('.element', { hasText: 'Drums Funk Break' });
    expect(await drums.locator('.badge.project').count()).toBe(1);
    expect(await drums.locator('.element-meta').textContent()).toBe('Drums · Funk Break · 96 BPM · Drum Rack');
    expect(await drums.locator('.tempo').allTextContents()).toEqual(['120', '145']);
    expect(await page.locator('.element', { hasText: 'Vox Chop' }).locator('.tempo').textContent()).toBe('no render');
    await s.shot('pack-view');

    await page.getByLabel('Back to the library').click();
    await page.getByLabel('Show packs as a list').click();
    await page.locator('.packs.list').waitFor();
    expect(await page.locator('.pack .pack-count').allTextContents()).toEqual(['2 elements', '4 elements', '0 elements']);
    expect(await page.locator('.pack .checked').allTextContents()).toEqual([' · checked by QA Desk']);
    await s.shot('library-list');

    await page.locator('.pack', { hasText: 'Sunset Tape' }).click();
    expect(await page.locator('.empty.small').textContent()).toContain('Sunset Tape_120_1_3_alc');
    await s.context.close();
  });

  test('filters narrow a pack by category, key and tempo', async () => {
    const s = await openPage(browser, { library: handmadeLibrary() });
    const { page } = s;
    await page.locator('.pack', { hasText: 'Midnight Drive' }).click();
    const category = page.getByLabel('Category', { exact: true });
    const key = page.getByLabel('Key', { exact: true });
    const tempo = page.getByLabel('Tempo', { exact: true });
    expect(await key.locator('option').allTextContents()).toEqual(['Key', 'Am', 'Fm', 'No key']);

    await key.selectOption('Am');
    expect(await rowNames(page)).toEqual(['Live Instrument Warm Pad Am 90 Instrument Rack', 'Vox Chop Am']);
    expect(await page.locator('.filters .count').textContent()).toBe('2 / 4');
    await category.selectOption('Vox');
    expect(await rowNames(page)).toEqual(['Vox Chop Am']);
    await s.shot('pack-filtered');
    await category.selectOption('');
    await key.selectOption('');
    await tempo.selectOption('96');
    expect(await rowNames(page)).toEqual(['Drums Funk Break 96 Drum Rack']);
    await tempo.selectOption('140');
    await category.selectOption('Drums');
    expect(await rowNames(page)).toEqual([]);
    expect(await page.locator('.empty.small').textContent()).toContain('Nothing matches these filters');
    await s.context.close();
  });

  test('search reaches every pack and element, and filters apply to the hits', async () => {
    const s = await openPage(browser, { library: handmadeLibrary() });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    const search = page.getByLabel('Search', { exact: true });
    await search.fill('am');
    await page.locator('.element').first().waitFor();
    expect(await rowNames(page)).toEqual(['Live Instrument Warm Pad Am 90 Instrument Rack', 'Vox Chop Am']);
    expect(await page.locator('.element .element-pack').allTextContents()).toEqual(['Midnight Drive', 'Midnight Drive']);

    await search.fill('c++');
    expect(await page.locator('.pack-hits .chip').allTextContents()).toEqual(['C++ Tools']);
    expect(await rowNames(page)).toEqual(['Perc Shaker 133', 'Synth Arp Fm 133 Operator']);
    await page.getByLabel('Category', { exact: true }).selectOption('Synth');
    expect(await rowNames(page)).toEqual(['Synth Arp Fm 133 Operator']);
    await s.shot('search');

    // A pack's author finds the pack and its elements (here only its synths: the filter stays).
    await search.fill('kiln');
    expect(await page.locator('.pack-hits .chip').allTextContents()).toEqual(['C++ Tools']);
    expect(await rowNames(page)).toEqual(['Synth Arp Fm 133 Operator']);
    // A pack can match where none of its elements does.
    await search.fill('sunset');
    expect(await page.locator('.empty.small').textContent()).toContain('the packs above do');
    await search.fill('kiln');

    await page.locator('.pack-hits .chip').click();
    await page.locator('.pack-header').waitFor();
    expect(await search.inputValue()).toBe('');
    await search.fill('arp');
    expect(await rowNames(page)).toEqual(['Synth Arp Fm 133 Operator']);
    await search.fill('zzz');
    expect(await page.locator('.empty.small').textContent()).toContain('Nothing matches “zzz”');
    await s.context.close();
  });

  test('the first key fills the element list that waited, hidden, under the pack grid', async () => {
    const library = handmadeLibrary();
    const s = await openPage(browser, { library });
    const { page } = s;
    // Made once the library is painted: laid out, but neither seen, reached nor read out.
    const waiting = page.locator('.element-view.standby');
    await waiting.locator('.element').first().waitFor({ state: 'attached' });
    expect(await waiting.isVisible()).toBe(false);
    expect(await waiting.getAttribute('aria-hidden')).toBe('true');
    expect(await page.getByRole('listitem').count()).toBe(0);
    // The grid keeps the arrow keys.
    await page.keyboard.press('ArrowRight');
    expect(await page.locator('.pack.selected .pack-name').textContent()).toBe('C++ Tools');
    const list = page.locator('.vlist.elements');
    await list.evaluate((el) => ((el as any).waited = true));

    const search = page.getByLabel('Search', { exact: true });
    await search.press('a');
    const hits = new Searcher(buildIndex(library)).search('a').elements;
    await page.waitForFunction((n) => document.querySelector('.filters .count')?.textContent === String(n), hits.length);
    expect(await list.evaluate((el) => (el as any).waited)).toBe(true);
    expect(await page.locator('.element-view').isVisible()).toBe(true);
    expect(await rowNames(page)).toEqual(hits.map((e) => e.element.name.replace(/_/g, ' ')));
    await page.keyboard.press('ArrowDown');
    expect(await page.locator('.element.selected').getAttribute('data-id')).toBe(String(hits[0].id));

    // Back on the grid the list waits again; a click on a pack reaches the pack, not the rows.
    await search.fill('');
    await waiting.waitFor({ state: 'attached' });
    expect(await list.evaluate((el) => (el as any).waited)).toBe(true);
    await page.locator('.pack', { hasText: 'Midnight Drive' }).click();
    expect(await page.locator('.pack-header .pack-name').textContent()).toBe('Midnight Drive');
    expect(await rowNames(page)).toEqual(library.packs[1].elements.map((e) => e.name.replace(/_/g, ' ')));
    await s.context.close();
  });

  test('an empty library says where packs are expected and how they are named', async () => {
    const rootPath = '/home/producer/Music/Lumbra/Library';
    const s = await openPage(browser, { library: { rootPath, packs: [] } });
    const empty = s.page.getByTestId('empty-library');
    await empty.waitFor();
    const text = await empty.textContent();
    expect(text).toContain('Lumbra/Library');
    expect(text).toContain(rootPath);
    expect(text).toContain('Name_Key_BPM_Major_Minor');
    expect(text).toContain('Midnight Drive_Am_120_1_0');
    await s.shot('empty-library');
    await s.context.close();
  });

  test('a library that cannot be read offers to try again', async () => {
    const s = await openPage(browser, { library: null });
    await s.page.getByText('The library could not be read').waitFor();
    s.state.library = handmadeLibrary();
    await s.page.getByText('Try again').click();
    await s.page.locator('.pack').first().waitFor();
    await s.context.close();
  });

  test('theme and sidebar side follow the settings; About shows the system information and links out', async () => {
    const s = await openPage(browser, { library: handmadeLibrary(), settings: { theme: 'light', sidebarSide: 'left' } });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
    const rail = (await page.locator('.rail').boundingBox())!;
    const main = (await page.locator('main').boundingBox())!;
    expect(rail.x).toBe(0);
    expect(main.x).toBeGreaterThanOrEqual(rail.width);
    await s.shot('light-left');

    await page.getByLabel('About').click();
    const facts = page.locator('.facts');
    await page.locator('[data-fact="Plug-in version"]').waitFor();
    expect(await page.locator('[data-fact="Plug-in version"]').textContent()).toBe('0.3.31');
    expect(await page.locator('[data-fact="Host version"]').textContent()).toBe('12.1');
    expect(await page.locator('[data-fact="Session"]').textContent()).toBe('3f2b6c1d8e9a4b7c9d0e1f2a3b4c5d6e');
    expect(await page.locator('[data-fact="Host process"]').textContent()).toBe('4242');
    expect(await facts.textContent()).toContain('3 packs, 6 elements');
    await s.shot('about');

    await page.getByText('Ableton Live manual').click();
    expect(await s.events('openUrl')).toEqual([{ url: 'https://www.ableton.com/en/live-manual/' }]);
    expect(page.url()).toBe('http://vorla.test/');
    await page.keyboard.press('Escape');
    await page.locator('.about').waitFor({ state: 'detached' });
    expect(await s.events('stopPlayback')).toEqual([]);
    await s.context.close();
  });

  test('unknown theme and side values fall back to dark and right', async () => {
    const s = await openPage(browser, { library: handmadeLibrary(), settings: { theme: 'sepia', sidebarSide: 'middle' } });
    await s.page.locator('.pack').first().waitFor();
    expect(await s.page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    const rail = (await s.page.locator('.rail').boundingBox())!;
    expect(rail.x + rail.width).toBe(410);
    await s.context.close();
  });

  test('favourites: a star on each row, F on the selected one, a view of their own, kept by the plug-in', async () => {
    const library = handmadeLibrary();
    const [plus, drive] = library.packs;
    const s = await openPage(browser, {
      library,
      standin: { favourites: [{ packId: drive.id, element: 'Vox_Chop_Am' }, { packId: 'Gone_120_1_0', element: 'Rescanned away' }] },
    });
    const { page } = s;
    await page.getByLabel('Favourites', { exact: true }).click();
    expect(await rowNames(page)).toEqual(['Vox Chop Am']);
    expect(await page.locator('.element .element-pack').allTextContents()).toEqual(['Midnight Drive']);

    await page.getByLabel('Back to the library').click();
    await page.locator('.pack', { hasText: 'Midnight Drive' }).click();
    const star = (name: string) => page.locator('.element', { hasText: name }).locator('.star');
    expect(await star('Vox Chop').getAttribute('aria-pressed')).toBe('true');
    await star('Bass Wobble').click();
    expect(await star('Bass Wobble').getAttribute('aria-pressed')).toBe('true');
    // The star is its own control: no preview and no drag.
    expect(await s.events('playElement')).toEqual([]);
    expect(await s.events('startDrag')).toEqual([]);

    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('f');
    expect(await star('Bass Wobble').getAttribute('aria-pressed')).toBe('false');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('F');
    expect(await s.events('setFavourite')).toEqual([
      { packId: drive.id, element: 'Bass_Wobble_Fm_140_Wavetable', favourite: true },
      { packId: drive.id, element: 'Bass_Wobble_Fm_140_Wavetable', favourite: false },
      { packId: drive.id, element: 'Drums_Funk Break_96_Drum_Rack', favourite: true },
    ]);
    // F is the page's own key: it never reaches the host.
    expect(await s.events('forwardKeyDown')).toEqual([]);

    await page.getByLabel('Back to the library').click();
    await page.locator('.pack', { hasText: 'C++ Tools' }).click();
    await star('Synth Arp').click();
    await page.getByLabel('Favourites', { exact: true }).click();
    expect(await rowNames(page)).toEqual(['Synth Arp Fm 133 Operator', 'Drums Funk Break 96 Drum Rack', 'Vox Chop Am']);
    await s.shot('favourites');
    expect(await page.evaluate(() => (window as any).__standin.favourites())).toEqual([
      { packId: drive.id, element: 'Vox_Chop_Am' },
      { packId: 'Gone_120_1_0', element: 'Rescanned away' },
      { packId: drive.id, element: 'Drums_Funk Break_96_Drum_Rack' },
      { packId: plus.id, element: 'Synth_Arp_Fm_133_Operator' },
    ]);

    // Filters and search narrow the favourites too.
    await page.getByLabel('Search', { exact: true }).fill('house');
    expect(await rowNames(page)).toEqual(['Drums Funk Break 96 Drum Rack', 'Vox Chop Am']);
    await page.getByLabel('Search', { exact: true }).fill('');

    // Unstarred in the view, gone from the view.
    await star('Vox Chop').click();
    expect(await rowNames(page)).toEqual(['Synth Arp Fm 133 Operator', 'Drums Funk Break 96 Drum Rack']);
    await s.context.close();
  });

  test('a plug-in that keeps no favourites shows no stars and no favourites view', async () => {
    const s = await openPage(browser, { library: handmadeLibrary(), standin: { favourites: null } });
    await s.page.locator('.pack', { hasText: 'Midnight Drive' }).click();
    await s.page.locator('.element').first().waitFor();
    expect(await s.page.locator('.star').count()).toBe(0);
    expect(await s.page.getByLabel('Favourites', { exact: true }).count()).toBe(0);
    await s.context.close();
  });

  test('keys in musical spelling and found by any spelling; natural order; one control clears the filters', async () => {
    const library: Library = handmadeLibrary();
    const drive = library.packs[1];
    const sharp = (name: string, key: string) => ({ ...drive.elements[3], name, key, subcategory: 'Chop' });
    library.packs.push(
      { ...drive, id: 'Pack 561_Gsm_120_1_0', name: 'Pack 561', key: 'Gsm', coverPath: '', elements: [sharp('Vox_Chop 10_Gsm', 'Gsm')] },
      { ...drive, id: 'Pack 61_Ab_120_1_0', name: 'Pack 61', key: 'Ab', coverPath: '', elements: [sharp('Vox_Chop 9_Abm', 'Abm'), sharp('Vox_Chop 10_Bb', 'Bb')] }
    );
    const s = await openPage(browser, { library });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    expect(await page.locator('.pack .pack-name').allTextContents()).toEqual(['C++ Tools', 'Midnight Drive', 'Pack 61', 'Pack 561', 'Sunset Tape']);
    expect(await page.locator('.pack', { hasText: 'Pack 561' }).locator('.pack-meta').first().textContent()).toBe('G♯m · 120 BPM · v1.0');
    expect(await page.locator('.pack', { hasText: 'Pack 61' }).locator('.pack-meta').first().textContent()).toBe('A♭ · 120 BPM · v1.0');

    const search = page.getByLabel('Search', { exact: true });
    for (const spelling of ['G♯m', 'A♭m', 'Gsm', 'abm', 'G#m']) {
      await search.fill(spelling);
      expect(await rowNames(page), spelling).toEqual(['Vox Chop 9 Abm', 'Vox Chop 10 Gsm']);
    }
    expect(await page.locator('.element .element-meta').allTextContents()).toEqual(['Pack 61Vox · Chop · A♭m', 'Pack 561Vox · Chop · G♯m']);
    // Rows tell pack and element, not where the file lies.
    expect(await page.locator('.element').first().getAttribute('title')).toBe('Pack 61 · Vox Chop 9 Abm');
    expect(await page.locator('[title*="/home/"]').count()).toBe(0);
    await s.shot('search-key-spelling');

    await search.fill('chop');
    const key = page.getByLabel('Key', { exact: true });
    expect(await key.locator('option').allTextContents()).toEqual(['Key', 'A♭m', 'Am', 'B♭', 'G♯m']);
    await key.selectOption('Gsm');
    await page.getByLabel('Category', { exact: true }).selectOption('Vox');
    expect(await rowNames(page)).toEqual(['Vox Chop 10 Gsm']);
    await page.getByRole('button', { name: 'Clear filters' }).click();
    expect(await rowNames(page)).toEqual(['Vox Chop Am', 'Vox Chop 9 Abm', 'Vox Chop 10 Bb', 'Vox Chop 10 Gsm']);
    expect(await key.inputValue()).toBe('');
    expect(await page.getByRole('button', { name: 'Clear filters' }).count()).toBe(0);
    await s.context.close();
  });

  test('arrow keys move by row and column in the pack grid, by one in the list', async () => {
    const library: Library = handmadeLibrary();
    for (const n of [1, 2, 3]) library.packs.push({ ...library.packs[2], id: `Extra ${n}_120_1_0`, name: `Extra ${n}` });
    const s = await openPage(browser, { library });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    // Grid of two columns: C++ Tools, Extra 1 / Extra 2, Extra 3 / Midnight Drive, Sunset Tape.
    const selected = () => page.locator('.pack.selected .pack-name').textContent();
    const press = async (key: string) => page.keyboard.press(key);
    await press('ArrowRight');
    expect(await selected()).toBe('C++ Tools');
    await press('ArrowRight');
    expect(await selected()).toBe('Extra 1');
    await press('ArrowDown');
    expect(await selected()).toBe('Extra 3');
    await press('ArrowDown');
    expect(await selected()).toBe('Sunset Tape');
    await press('ArrowLeft');
    expect(await selected()).toBe('Midnight Drive');
    await press('ArrowUp');
    expect(await selected()).toBe('Extra 2');
    await press('ArrowUp');
    await press('ArrowUp');
    expect(await selected()).toBe('C++ Tools');
    // The grid's own keys never reach the host.
    expect(await s.events('forwardKeyDown')).toEqual([]);

    await page.getByLabel('Show packs as a list').click();
    await press('ArrowDown');
    expect(await selected()).toBe('Extra 1');
    await press('ArrowLeft');
    expect(await selected()).toBe('Extra 1');
    expect(await s.events('forwardKeyDown')).toEqual([{ key: 37 }]);
    await s.context.close();
  });
});
