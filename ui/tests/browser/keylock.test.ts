import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Locator, Page } from 'playwright-core';
import { handmadeLibrary } from '../../fixtures/library.ts';
import { launchBrowser, openPage, type Session } from './harness.ts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const library = handmadeLibrary();
const drive = library.packs[1];
// Bass in F minor; the drums have no key.
const [bass, drums] = drive.elements;

async function openDrive(): Promise<Session> {
  const s = await openPage(browser, { library });
  await s.page.locator('.pack', { hasText: 'Midnight Drive' }).click();
  await s.page.locator('.element').first().waitFor();
  return s;
}

const row = (page: Page, text: string) => page.locator('.element', { hasText: text });

async function top(target: Locator): Promise<number> {
  return (await target.boundingBox())!.y;
}

describe('key lock', () => {
  test('toggle and key menu reach the plug-in; previews and drag audio carry the key only with Key lock', async () => {
    const s = await openDrive();
    const { page } = s;
    const toggle = page.getByRole('button', { name: 'Key lock' });
    const control = page.getByTestId('pitch');
    const playerBar = page.locator('footer.player');
    const firstRow = page.locator('.element').first();
    // The playing preview is kept alive: the page counts one silent for over a second as ended.
    const play = async (text: string) => {
      await row(page, text).click();
      await s.emit('playbackProgress', { progress: 0.1 });
    };

    await play('Bass Wobble');
    expect(await s.events('playElement')).toEqual([{ renders: bass.renders }]);
    const places = { control: await top(control), bar: await top(playerBar), list: await top(firstRow) };

    await s.emit('playbackProgress', { progress: 0.15 });
    await toggle.click();
    expect(await s.events('setPitchKeeping')).toEqual([{ keepPitch: true, key: '' }]);
    expect(await toggle.getAttribute('aria-pressed')).toBe('true');
    // The playing preview is asked for again, now with its key.
    expect((await s.events('playElement')).at(-1)).toEqual({ renders: bass.renders, key: 'Fm' });

    await page.getByLabel('Preview key').selectOption('C');
    expect((await s.events('setPitchKeeping')).at(-1)).toEqual({ keepPitch: true, key: 'C' });

    await play('Drums Funk Break');
    expect((await s.events('playElement')).at(-1)).toEqual({ renders: drums.renders });
    await play('Bass Wobble');
    expect((await s.events('playElement')).at(-1)).toEqual({ renders: bass.renders, key: 'Fm' });

    await s.emit('previewStretched', { fromBpm: 133, toBpm: 128.5, semitones: 4 });
    expect(await page.getByTestId('stretch').textContent()).toBe('133→128.5 BPM · +4 st');
    expect({ control: await top(control), bar: await top(playerBar), list: await top(firstRow) }).toEqual(places);
    await s.shot('key-lock-stretched');

    // Drag audio is the loop as heard: the element's key goes with it too.
    await s.emit('playbackProgress', { progress: 0.2 });
    const handle = page.getByTestId('drag-audio');
    const box = (await handle.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    const prepares = ((await s.events('__juce__invoke')) as any[]).filter((i) => i.name === 'prepareDragAudio');
    expect(prepares.map((i) => i.params)).toEqual([
      [{ renders: bass.renders, name: 'Midnight Drive - Bass Wobble Fm 140 Wavetable', key: 'Fm' }],
    ]);

    await s.emit('playbackProgress', { progress: 0.25 });
    await toggle.click();
    expect((await s.events('setPitchKeeping')).at(-1)).toEqual({ keepPitch: false, key: 'C' });
    expect((await s.events('playElement')).at(-1)).toEqual({ renders: bass.renders });
    expect(await page.getByTestId('stretch').count()).toBe(0);
    expect(await page.getByLabel('Preview key').count()).toBe(0);
    expect({ control: await top(control), bar: await top(playerBar), list: await top(firstRow) }).toEqual(places);
    await s.context.close();
  });
});
