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

const missingPath = '/home/producer/Music/Lumbra/Library';
const chosenPath = '/home/producer/Samples/My Packs';

describe('honest feedback', () => {
  test('a missing library folder is named, not shown as empty, and another folder can be chosen', async () => {
    const s = await openPage(browser, {
      library: { rootPath: missingPath, packs: [] },
      systemInfo: { libraryFolder: 'missing' },
      standin: { folderChoice: chosenPath },
    });
    const { page } = s;

    const missing = page.getByTestId('missing-library');
    await missing.waitFor();
    expect(await missing.locator('h2').textContent()).toBe('Your library folder was not found');
    expect(await missing.locator('code.path').textContent()).toBe(missingPath);
    expect(await page.getByTestId('empty-library').count()).toBe(0);
    await s.shot('missing-library');

    // The producer picks a folder: the plug-in now reads it, and the page reloads the library.
    s.state.library = { ...handmadeLibrary(), rootPath: chosenPath };
    s.state.systemInfo.libraryPath = chosenPath;
    s.state.systemInfo.libraryFolder = 'found';
    await page.getByText('Choose a folder…').click();
    await page.locator('.pack').first().waitFor();
    expect(await page.locator('.pack').count()).toBe(3);
    expect((await s.events('__juce__invoke')).filter((c) => c.name === 'chooseLibraryFolder')).toHaveLength(1);
    await s.context.close();
  });

  test('an empty folder that exists says so, and a cancelled choice keeps the page as it was', async () => {
    const s = await openPage(browser, {
      library: { rootPath: missingPath, packs: [] },
      standin: { folderChoice: null, folderChoiceMs: 600 },
    });
    const { page } = s;
    const empty = page.getByTestId('empty-library');
    await empty.waitFor();
    expect(await empty.locator('h2').textContent()).toBe('No packs yet');
    const choose = page.getByText('Choose another folder…');
    await choose.click();
    // One dialog at a time: the button waits until the plug-in answers.
    expect(await choose.isDisabled()).toBe(true);
    await page.waitForFunction(() => !(document.querySelector('[data-testid=empty-library] button') as HTMLButtonElement).disabled);
    expect((await s.events('__juce__invoke')).filter((c) => c.name === 'chooseLibraryFolder')).toHaveLength(1);
    expect(await page.getByTestId('empty-library').count()).toBe(1);

    // A plug-in without the folder chooser offers no button.
    const older = await openPage(browser, { library: { rootPath: missingPath, packs: [] }, systemInfo: { libraryFolder: 'missing' } });
    await older.page.getByTestId('missing-library').waitFor();
    expect(await older.page.getByText('Choose a folder…').count()).toBe(0);
    await older.context.close();

    // A chosen folder with no packs is named as it is, not as the default one.
    const chosen = await openPage(browser, { library: { rootPath: chosenPath, packs: [] } });
    await chosen.page.getByTestId('empty-library').waitFor();
    expect(await chosen.page.getByTestId('empty-library').textContent()).toContain(`Lumbra reads your packs from ${chosenPath}.`);
    expect(await chosen.page.getByTestId('empty-library').textContent()).not.toContain('in your Music folder');
    await chosen.context.close();
    await s.context.close();
  });

  test('sound from the host on this track is told once, in a notice that can be dismissed', async () => {
    const s = await openPage(browser, { library: handmadeLibrary() });
    const { page } = s;
    await page.locator('.pack').first().waitFor();
    expect(await page.getByTestId('input-replaced').count()).toBe(0);

    await s.emit('inputReplaced');
    const notice = page.getByTestId('input-replaced');
    await notice.waitFor();
    expect(await notice.textContent()).toContain("This track's sound is replaced by previews.");
    expect(await notice.textContent()).toContain('Put the plug-in on its own track.');
    await s.shot('input-replaced');

    await notice.getByLabel('Dismiss').click();
    await notice.waitFor({ state: 'detached' });
    await s.emit('inputReplaced');
    await page.waitForTimeout(100);
    expect(await page.getByTestId('input-replaced').count()).toBe(0);
    await s.context.close();
  });
});
