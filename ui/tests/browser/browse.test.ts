import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import { handmadeLibrary } from '../../fixtures/library.ts';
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

    // A pack can match (by its author) where none of its elements does.
    await search.fill('kiln');
    expect(await page.locator('.pack-hits .chip').allTextContents()).toEqual(['C++ Tools']);
    expect(await page.locator('.empty.small').textContent()).toContain('the packs above do');

    await page.locator('.pack-hits .chip').click();
    await page.locator('.pack-header').waitFor();
    expect(await search.inputValue()).toBe('');
    await search.fill('arp');
    expect(await rowNames(page)).toEqual(['Synth Arp Fm 133 Operator']);
    await search.fill('zzz');
    expect(await page.locator('.empty.small').textContent()).toContain('Nothing matches “zzz”');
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
});
