import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { handmadeLibrary, peaksFor } from '../../fixtures/library.ts';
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
const [bass, drums, pad] = drive.elements;

async function openDrive(setup: Partial<Parameters<typeof openPage>[1]> = {}): Promise<Session> {
  const s = await openPage(browser, { library, ...setup });
  await s.page.locator('.pack', { hasText: 'Midnight Drive' }).click();
  await s.page.locator('.element').first().waitFor();
  return s;
}

const row = (page: Page, text: string) => page.locator('.element', { hasText: text });
const selectedName = (page: Page) => page.locator('.element.selected .element-name').textContent();

describe('preview', () => {
  test('click plays with the renders exactly as library.json gave them; progress, waveform, stop', async () => {
    const s = await openDrive();
    const { page } = s;
    await row(page, 'Drums Funk Break').click();
    // The "0120x" key is passed on untouched: the plug-in reads keys itself.
    expect(await s.events('playElement')).toEqual([{ renders: drums.renders }]);
    expect(Object.keys((await s.events('playElement'))[0].renders)).toEqual(['120', '145', '0120x']);
    expect(await row(page, 'Drums Funk Break').getAttribute('class')).toContain('playing');
    expect(await page.getByTestId('now-playing').textContent()).toBe('Drums Funk Break 96 Drum Rack');

    const peaks = peaksFor(drums.renders['120']);
    await page.evaluate((p) => (window as any).__standin.setPeaks(p), peaks);
    await s.emit('playbackProgress', { progress: 0.25 });
    await page.locator('.element.playing canvas.waveform[data-peaks="128"]').waitFor();
    const invokes = ((await s.events('__juce__invoke')) as any[]).filter((i) => i.name === 'getWaveformPeaks');
    expect(invokes[0]).toEqual({ name: 'getWaveformPeaks', params: [], resultId: invokes[0].resultId });
    expect(await page.locator('.element.playing canvas.waveform').getAttribute('data-progress')).toBe('0.250');
    await s.emit('playbackProgress', { progress: 0.5 });
    expect(await page.locator('.now-progress span').getAttribute('style')).toMatch(/width: 50(\.0+)?%/);
    await s.shot('preview-playing');

    // The page gives up on a preview that stays silent for over a second; keep this one going.
    await s.emit('playbackProgress', { progress: 0.55 });
    await page.getByLabel('Stop preview').click();
    expect(await s.events('stopPlayback')).toEqual([{}]);
    expect(await page.locator('.element.playing').count()).toBe(1);
    await s.emit('playbackStopped');
    await page.locator('.element.playing').waitFor({ state: 'detached' });
    expect(await page.getByTestId('now-playing').textContent()).toBe('Nothing playing');
    await s.context.close();
  });

  test('clicking the playing row stops it; another row switches the preview', async () => {
    const s = await openDrive();
    const { page } = s;
    await row(page, 'Bass Wobble').click();
    await s.emit('playbackProgress', { progress: 0.1 });
    await row(page, 'Warm Pad').click();
    expect(await s.events('playElement')).toEqual([{ renders: bass.renders }, { renders: pad.renders }]);
    expect(await page.locator('.element.playing .element-name').textContent()).toContain('Warm Pad');
    // Each selection asks the plug-in to prepare it and the rows next to it, the next one
    // first; the row after Warm Pad has no renders.
    expect(await s.events('prefetchElements')).toEqual([
      { elements: [{ renders: bass.renders }, { renders: drums.renders }] },
      { elements: [{ renders: pad.renders }, { renders: drums.renders }] },
    ]);
    await row(page, 'Warm Pad').click();
    expect(await s.events('stopPlayback')).toEqual([{}]);

    // A new tempo asks again: the selection and its neighbours now play other renders.
    await s.emit('bpmChanged', { bpm: 133 });
    await page.waitForFunction(() => (window as any).__standin.named('prefetchElements').length === 3);
    expect((await s.events('prefetchElements'))[2]).toEqual({ elements: [{ renders: pad.renders }, { renders: drums.renders }] });
    await s.context.close();
  });

  test('a preview that cannot start says why on its row and in the player bar', async () => {
    const s = await openDrive();
    const { page } = s;
    await row(page, 'Bass Wobble').click();
    await s.emit('previewFailed', { reason: 'unreadable', message: 'The render cannot be read as audio.' });
    await row(page, 'Bass Wobble').locator('.element-failed').waitFor();
    expect(await row(page, 'Bass Wobble').locator('.element-failed').textContent()).toBe('The render cannot be read as audio.');
    expect(await page.locator('.element.playing').count()).toBe(0);
    expect(await page.getByTestId('now-playing').textContent()).toBe(
      `${bass.name.replace(/_/g, ' ')}: The render cannot be read as audio.`
    );

    await row(page, 'Warm Pad').click();
    expect(await page.locator('.element-failed').count()).toBe(0);
    await s.context.close();
  });

  test('volume slider starts at the volume in force and sends the volume', async () => {
    const s = await openDrive({ volume: 0.06 });
    const slider = s.page.getByLabel('Preview volume');
    await s.page.waitForFunction(() => (document.querySelector('input[type=range]') as HTMLInputElement).value === '0.06');
    expect(await s.events('setVolume')).toEqual([]);
    await slider.fill('0.5');
    await slider.fill('0.25');
    expect(await s.events('setVolume')).toEqual([{ volume: 0.5 }, { volume: 0.25 }]);
    await s.context.close();
  });

  test('tempo: starts from currentHostBpm, follows bpmChanged, and says clearly when no render fits', async () => {
    const s = await openDrive({ currentHostBpm: 133 });
    const { page } = s;
    const tempo = page.getByTestId('tempo');
    expect(await tempo.textContent()).toBe('133 BPM');
    expect(await row(page, 'Bass Wobble').locator('.tempo.chosen').textContent()).toBe('133');

    s.state.currentHostBpm = 128;
    await s.emit('bpmMismatch');
    const notice = page.getByRole('alert');
    await notice.waitFor();
    await page.waitForFunction(() => document.querySelector('[role=alert]')?.textContent?.includes('128 BPM'));
    expect(await notice.textContent()).toContain('No render for this tempo');
    expect(await notice.textContent()).toContain('previews play the renders for 133 BPM');
    await s.shot('bpm-mismatch');

    s.state.currentHostBpm = 145;
    await s.emit('bpmChanged', { bpm: 145 });
    await notice.waitFor({ state: 'detached' });
    expect(await tempo.textContent()).toBe('145 BPM');
    expect(await row(page, 'Bass Wobble').locator('.tempo.chosen').textContent()).toBe('145');
    // A single 120 render is what plays at any tempo.
    expect(await row(page, 'Warm Pad').locator('.tempo.chosen').textContent()).toBe('120');
    await s.context.close();
  });

  test('with a host tempo the tempo is information: no control in the header or the rows', async () => {
    const s = await openDrive({ currentHostBpm: 133 });
    const { page } = s;
    expect(await page.getByTestId('tempo').evaluate((e) => e.tagName)).toBe('SPAN');
    expect(await page.getByTestId('tempo').locator('button').count()).toBe(0);
    expect(await page.locator('.element .tempos button').count()).toBe(0);
    expect(await page.getByTestId('tempo').evaluate((e) => getComputedStyle(e).cursor)).toBe('default');
    await s.context.close();
  });

  test('without a host tempo the producer picks it: header and row tempos, confirmed by bpmChanged', async () => {
    const s = await openDrive({ hostTempo: false, standin: { simulate: true } });
    const { page } = s;
    const picker = page.getByRole('group', { name: 'Preview tempo' });
    expect(await picker.getByRole('button').allTextContents()).toEqual(['120', '133', '145']);
    expect(await picker.getByRole('button', { name: '120' }).getAttribute('aria-pressed')).toBe('true');

    await picker.getByRole('button', { name: '133' }).click();
    await page.waitForFunction(() => document.querySelector('.tempo-option.current')?.textContent === '133');
    expect(await s.events('setPreviewTempo')).toEqual([{ bpm: 133 }]);
    expect(await row(page, 'Bass Wobble').locator('.tempo.chosen').textContent()).toBe('133');

    // A row's render tempo plays that render: the tempo first, the element once it is followed.
    await row(page, 'Bass Wobble').getByRole('button', { name: '145' }).click();
    await page.locator('.element.playing').waitFor();
    expect(await s.events('setPreviewTempo')).toEqual([{ bpm: 133 }, { bpm: 145 }]);
    expect(await s.events('playElement')).toEqual([{ renders: bass.renders }]);
    expect(await page.locator('.tempo-option.current').textContent()).toBe('145');
    expect(await row(page, 'Bass Wobble').locator('.tempo.chosen').textContent()).toBe('145');
    // Only render tempos the plug-in follows are buttons; other renders stay labels.
    expect(await row(page, 'Drums Funk Break').locator('.tempos button').allTextContents()).toEqual(['120', '145']);
    await s.shot('standalone-tempo');

    // A pick while playing plays the same element again at the new tempo.
    await page.locator('.element.playing canvas.waveform').waitFor();
    await picker.getByRole('button', { name: '120' }).click();
    await page.waitForFunction(() => document.querySelector('.tempo-option.current')?.textContent === '120');
    await page.waitForFunction(() => (window as any).__standin.named('playElement').length === 2);
    expect(await s.events('playElement')).toEqual([{ renders: bass.renders }, { renders: bass.renders }]);
    await page.locator('.element.playing', { hasText: 'Bass Wobble' }).waitFor();
    await s.context.close();
  });

  test('a host already at a tempo without renders shows the notice at once', async () => {
    const s = await openDrive({ currentHostBpm: 100 });
    expect(await s.page.getByRole('alert').textContent()).toContain('The host runs at 100 BPM');
    await s.page.getByLabel('Dismiss').click();
    expect(await s.page.getByRole('alert').count()).toBe(0);
    await s.context.close();
  });

  test('dragging a row sends its clip path, and does not also play it', async () => {
    const s = await openDrive();
    const { page } = s;
    const box = (await row(page, 'Drums Funk Break').boundingBox())!;
    await page.mouse.move(box.x + 60, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 64, box.y + box.height / 2 + 2);
    expect(await s.events('startDrag')).toEqual([]);
    await page.mouse.move(box.x + 120, box.y + box.height / 2 + 30, { steps: 4 });
    await page.mouse.up();
    expect(await s.events('startDrag')).toEqual([{ alcPath: drums.alcPath }]);
    expect(await s.events('playElement')).toEqual([]);
    await s.context.close();
  });
});

describe('keyboard', () => {
  test('up and down audition, Enter plays, Escape stops; other keys go to the host', async () => {
    const s = await openDrive();
    const { page } = s;
    const rest = () => page.waitForTimeout(300);
    await page.keyboard.press('ArrowDown');
    await rest();
    await page.keyboard.press('ArrowDown');
    expect(await selectedName(page)).toBe('Drums Funk Break 96 Drum Rack');
    await rest();
    await page.keyboard.press('ArrowUp');
    expect(await selectedName(page)).toBe('Bass Wobble Fm 140 Wavetable');
    await rest();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    expect(await s.events('playElement')).toEqual([
      { renders: bass.renders },
      { renders: drums.renders },
      { renders: bass.renders },
      { renders: bass.renders },
    ]);
    expect(await s.events('stopPlayback')).toEqual([{}]);

    await page.keyboard.press('Space');
    await page.keyboard.press('KeyA');
    await page.keyboard.press('F5');
    expect(await s.events('forwardKeyDown')).toEqual([{ key: 32 }, { key: 65 }, { key: 116 }]);
    expect(await s.events('forwardKeyUp')).toEqual([{ key: 32 }, { key: 65 }, { key: 116 }]);
    // The page's own keys never reach the host.
    expect(JSON.stringify(await s.events('forwardKeyDown'))).not.toMatch(/"key":(38|40|13|27)\b/);
    await s.context.close();
  });

  test('a quick run of arrow presses loads only the first and the last element', async () => {
    const s = await openDrive();
    const { page } = s;
    // Pressed from inside the page, 10 ms apart, so a loaded machine cannot spread them further.
    await page.evaluate(async () => {
      for (let i = 0; i < 4; i++) {
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', code: 'ArrowDown', bubbles: true }));
        await new Promise((next) => setTimeout(next, 10));
      }
    });
    expect(await selectedName(page)).toBe('Vox Chop Am');
    await page.waitForTimeout(400);
    expect(await s.events('playElement')).toEqual([{ renders: bass.renders }, { renders: drive.elements[3].renders }]);
    await s.context.close();
  });

  test('a key held when the page loses focus is released in the host', async () => {
    const s = await openDrive();
    const { page } = s;
    await page.keyboard.down('ShiftLeft');
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    expect(await s.events('forwardKeyUp')).toEqual([{ key: 16 }]);
    await page.keyboard.up('ShiftLeft');
    expect(await s.events('forwardKeyUp')).toEqual([{ key: 16 }]);
    await s.context.close();
  });

  test('typing in the search field stays in the page; arrow down leaves it for the list', async () => {
    const s = await openDrive();
    const { page } = s;
    const search = page.getByLabel('Search', { exact: true });
    await search.click();
    await page.keyboard.type('wob a');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    expect(await s.events('forwardKeyDown')).toEqual([]);
    await page.keyboard.press('ArrowDown');
    expect(await selectedName(page)).toBe('Bass Wobble Fm 140 Wavetable');
    expect(await s.events('playElement')).toEqual([{ renders: bass.renders }]);
    await page.keyboard.press('Space');
    expect(await s.events('forwardKeyDown')).toEqual([{ key: 32 }]);
    await s.context.close();
  });

  test('after a mouse click on a button, Space still goes to the host', async () => {
    const s = await openDrive();
    const { page } = s;
    await page.getByLabel('Show packs as a list').click();
    await page.keyboard.press('Space');
    expect(await s.events('forwardKeyDown')).toEqual([{ key: 32 }]);
    // Space did not click the button a second time.
    expect(await page.locator('.packs.list').count()).toBe(1);
    await s.context.close();
  });

  test('in the library, arrows move between packs and Enter opens one', async () => {
    const s = await openPage(browser, { library });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    // The first press selects the first pack; in the grid of two columns, right is the next.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowRight');
    expect(await page.locator('.pack.selected .pack-name').textContent()).toBe('Midnight Drive');
    await page.keyboard.press('Enter');
    await page.locator('.pack-header').waitFor();
    expect(await page.locator('.pack-header .pack-name').textContent()).toBe('Midnight Drive');
    expect(await s.events('playElement')).toEqual([]);
    await s.context.close();
  });
});

describe('first run', () => {
  test('introduction in two steps that asks for nothing, ending in completeOnboarding', async () => {
    const s = await openPage(browser, { library, settings: { onboardingCompleted: false } });
    const { page } = s;
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    await s.shot('onboarding-welcome');
    // Keys belong to the introduction while it is open.
    await page.keyboard.press('Space');
    expect(await s.events('forwardKeyDown')).toEqual([]);
    await page.getByRole('button', { name: 'Next' }).click();
    expect(await dialog.textContent()).toContain('Midnight Drive_Am_120_1_0');
    await s.shot('onboarding-library');

    // The last step: no field, nothing to type, nothing handed to the native text field.
    expect(await dialog.locator('input').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Next' }).count()).toBe(0);
    expect(await s.events('completeOnboarding')).toEqual([]);
    await page.getByRole('button', { name: 'Get started' }).click();
    expect(await s.events('completeOnboarding')).toEqual([{}]);
    expect(await s.events('textInputFocused')).toEqual([]);
    await dialog.waitFor({ state: 'detached' });
    // The stand-in tells the fixture server in the background.
    await expect.poll(() => s.state.settings.onboardingCompleted).toBe(true);
    await s.context.close();
  });

  test('Skip completes it too, and a completed introduction is not shown', async () => {
    const s = await openPage(browser, { library, settings: { onboardingCompleted: false } });
    await s.page.getByRole('button', { name: 'Skip' }).click();
    expect(await s.events('completeOnboarding')).toEqual([{}]);
    await s.page.reload();
    await s.page.locator('.pack').first().waitFor();
    expect(await s.page.getByRole('dialog').count()).toBe(0);
    await s.context.close();
  });
});
