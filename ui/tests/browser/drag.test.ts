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
const drums = drive.elements[1];

async function openDrive(setup: Partial<Parameters<typeof openPage>[1]> = {}): Promise<Session> {
  const s = await openPage(browser, { library, ...setup });
  await s.page.locator('.pack', { hasText: 'Midnight Drive' }).click();
  await s.page.locator('.element').first().waitFor();
  return s;
}

const row = (page: Page, text: string) => page.locator('.element', { hasText: text });

/** Presses on target, moves past the drag threshold and on; the button stays down unless release. */
async function dragFrom(page: Page, target: Locator, release = true) {
  const box = (await target.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 40, box.y + box.height / 2 - 30, { steps: 4 });
  if (release) await page.mouse.up();
}

describe('render tempos', () => {
  test('dragging a render tempo sends that render, as the plug-in reads the renders; the row stays the clip', async () => {
    const s = await openDrive();
    const { page } = s;
    const tempo = (t: string) => row(page, 'Drums Funk Break').locator('.tempo', { hasText: t });

    await dragFrom(page, tempo('145'));
    // "0120x" reads as 120 too and comes later, so it is the render the plug-in plays for 120.
    await dragFrom(page, tempo('120'));
    expect(await s.events('startDrag')).toEqual([{ renderPath: drums.renders['145'] }, { renderPath: drums.renders['0120x'] }]);
    expect(await s.events('playElement')).toEqual([]);

    await dragFrom(page, row(page, 'Drums Funk Break').locator('.element-name'));
    expect((await s.events('startDrag')).at(-1)).toEqual({ alcPath: drums.alcPath });
    await s.context.close();
  });

  test('without a host tempo the tempo buttons drag their render too, and a drag picks no tempo', async () => {
    const s = await openDrive({ hostTempo: false });
    const { page } = s;
    const button = row(page, 'Drums Funk Break').locator('button.tempo', { hasText: '145' });
    await dragFrom(page, button);
    expect(await s.events('startDrag')).toEqual([{ renderPath: drums.renders['145'] }]);
    await page.waitForTimeout(100);
    expect(await s.events('setPreviewTempo')).toEqual([]);
    expect(await s.events('playElement')).toEqual([]);

    await button.click();
    expect(await s.events('setPreviewTempo')).toEqual([{ bpm: 145 }]);
    await s.context.close();
  });
});

describe('drag audio', () => {
  async function playDrums(s: Session) {
    await row(s.page, 'Drums Funk Break').click();
    await s.emit('playbackProgress', { progress: 0.1 });
  }

  const prepareCalls = async (s: Session) =>
    ((await s.events('__juce__invoke')) as any[]).filter((i) => i.name === 'prepareDragAudio').map((i) => i.params);

  test('the playing loop is prepared on the press and dragged once the plug-in has written it', async () => {
    // Long enough for the checks right after the press to run before the answer on a loaded
    // machine, short of the second without progress after which the page counts the preview ended.
    // The stand-in plays on, with progress, through and after the drag, so the handle can be
    // read back however slowly the checks run on a loaded machine.
    const s = await openDrive({ standin: { dragAudioMs: 1000, simulate: true, stopAfterDrag: false } });
    const { page } = s;
    expect(await page.getByTestId('drag-audio').count()).toBe(0);
    await playDrums(s);

    const handle = page.getByTestId('drag-audio');
    await dragFrom(page, handle, false);
    expect(await prepareCalls(s)).toEqual([[{ renders: drums.renders, name: 'Midnight Drive - Drums Funk Break 96 Drum Rack' }]]);
    expect(await handle.textContent()).toBe('Preparing…');
    expect(await s.events('startDrag')).toEqual([]);
    await s.shot('drag-audio-preparing');

    await page.waitForFunction(() => (window as any).__standin.named('startDrag').length > 0);
    await s.emit('playbackProgress', { progress: 0.2 });
    await page.mouse.up();
    expect(await s.events('startDrag')).toEqual([
      { dragAudioPath: '/home/producer/.cache/VorlaPluginBeta/drag-audio/5eed/Midnight Drive - Drums Funk Break 96 Drum Rack 120 BPM.wav' },
    ]);
    expect(await handle.textContent()).toBe('Drag audio');
    await s.context.close();
  });

  test('a press released before the file is ready drags nothing; a file that cannot be made says why', async () => {
    // The answer comes well after the release however loaded the machine, and the stand-in
    // plays on meanwhile, so the handle is still there to show it arrived.
    const s = await openDrive({ standin: { dragAudioMs: 3000, simulate: true } });
    const { page } = s;
    await playDrums(s);
    await dragFrom(page, page.getByTestId('drag-audio'));
    await page.getByTestId('drag-audio').filter({ hasText: 'Drag audio' }).waitFor({ timeout: 15000 });
    expect(await prepareCalls(s)).toHaveLength(1);
    expect(await s.events('startDrag')).toEqual([]);
    await s.context.close();

    const failing = await openDrive({
      standin: { dragAudioFailure: { reason: 'unreadable', message: 'The render cannot be read as audio.' } },
    });
    await playDrums(failing);
    await dragFrom(failing.page, failing.page.getByTestId('drag-audio'));
    await failing.page.getByTestId('drag-audio-failure').waitFor();
    expect(await failing.page.getByTestId('drag-audio-failure').textContent()).toBe('The render cannot be read as audio.');
    expect(await failing.page.getByTestId('drag-audio').textContent()).toBe('No audio');
    expect(await failing.events('startDrag')).toEqual([]);
    await failing.shot('drag-audio-failed');
    await failing.context.close();
  });

  test('a plug-in without the function offers no handle', async () => {
    const s = await openDrive({ standin: { dragAudio: false } });
    await playDrums(s);
    await s.page.locator('.element.playing').waitFor();
    expect(await s.page.getByTestId('drag-audio').count()).toBe(0);
    await s.context.close();
  });
});
