// The page against the plug-in's own resource router (through `lumbra serve`, which answers one
// request path the way the editor's resource provider does) over a real library folder: what
// the page shows and sends must follow the router's JSON, whatever the scanner made of it.
// Runs when VORLA_LUMBRA names the tool (ctest sets it).

import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import type { FixtureResponse } from '../../fixtures/server.ts';
import { launchBrowser, openPage } from './harness.ts';

const lumbra = process.env.VORLA_LUMBRA;

// A 2×2 PNG, so a cover that arrives intact has a natural width.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGNkYPjPwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64'
);

function makeLibraryFolder(root: string) {
  const file = (path: string, body: string | Buffer = '') => {
    mkdirSync(join(root, path, '..'), { recursive: true });
    writeFileSync(join(root, path), body);
  };
  const drive = 'Midnight Drive_Am_120_1_0';
  file(`${drive}/_Author_Night_Shift_Audio.txt`);
  file(`${drive}/_Genre_Deep_House.txt`);
  file(`${drive}/${drive}_Cover/Cover.png`, png);
  file(`${drive}/${drive}_alc/Bass_Wobble_Fm_140_Wavetable.alc`);
  file(`${drive}/${drive}_alc/Funk Break/Drums_Funk Break_96_Drum_Rack.alc`);
  mkdirSync(join(root, drive, `${drive}_alc/Funk Break/Samples`), { recursive: true });
  for (const t of [120, 133, 145]) file(`${drive}/${drive}_Render/Bass_Wobble_Fm_140_Wavetable_${t}.ogg`);
  file(`${drive}/${drive}_Render/Drums_Funk Break_96_Drum_Rack_120.ogg`);
  const plus = 'C++ Tools_Fm_133_2_1';
  file(`${plus}/${plus}_Cover/cover+art.png`, png);
  file(`${plus}/${plus}_alc/Perc_Shaker_133.alc`);
  file(`${plus}/${plus}_Render/Perc_Shaker_133_133.ogg`);
}

describe.skipIf(!lumbra)('the page on the plug-in router', () => {
  let browser: Browser;
  let root: string;
  let home: string;

  const serve = (path: string): FixtureResponse => {
    const run = spawnSync(lumbra!, ['serve', root, '/' + path], {
      env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, '.config'), XDG_DATA_HOME: join(home, '.local/share') },
      maxBuffer: 256 * 1024 * 1024,
    });
    if (run.status !== 0) return { status: 404, contentType: 'text/plain', body: 'no resource' };
    const mime = run.stderr.toString().trim().split('\n').pop() ?? 'application/octet-stream';
    return { status: 200, contentType: mime, body: run.stdout };
  };

  beforeAll(async () => {
    const scratch = mkdtempSync(join(tmpdir(), 'vorla-ui-router-'));
    root = join(scratch, 'Library');
    home = join(scratch, 'home');
    mkdirSync(home);
    makeLibraryFolder(root);
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });

  test('settings, system information and the library reach the page as the router serves them', async () => {
    const library = JSON.parse(serve('api/library.json').body.toString());
    const info = JSON.parse(serve('api/system-info.json').body.toString());
    const settings = JSON.parse(serve('api/global-settings.json').body.toString());
    expect(settings.onboardingCompleted).toBe(false);

    const s = await openPage(browser, { library: null, api: serve });
    const { page } = s;
    // A fresh user has not seen the introduction.
    await page.getByRole('dialog').waitFor();
    await page.getByRole('button', { name: 'Skip' }).click();
    expect(await s.events('completeOnboarding')).toEqual([{}]);

    const packs: any[] = library.packs;
    if (packs.length === 0) {
      expect(await page.getByTestId('empty-library').textContent()).toContain(library.rootPath);
    } else {
      await page.locator('.pack').first().waitFor();
      expect(await page.locator('.pack .pack-name').allTextContents()).toEqual(packs.map((p) => p.name));
      const withCover = packs.filter((p) => p.coverPath).length;
      await page.waitForFunction(
        (n) => [...document.querySelectorAll('img.cover')].filter((i) => (i as HTMLImageElement).naturalWidth > 0).length === n,
        withCover
      );
      const pack = packs.find((p) => p.elements.some((e: any) => Object.keys(e.renders).length > 0));
      if (pack) {
        const element = pack.elements.find((e: any) => Object.keys(e.renders).length > 0);
        await page.locator('.pack', { hasText: pack.name }).click();
        await page.locator('.element', { hasText: element.name.replace(/_/g, ' ') }).click();
        expect(await s.events('playElement')).toEqual([{ renders: element.renders }]);
      }
    }
    await s.shot('router-library');

    await page.getByLabel('About').click();
    await page.locator('[data-fact="Session"]').waitFor();
    expect(await page.locator('[data-fact="Plug-in version"]').textContent()).toBe(info.pluginVersion);
    expect(await page.locator('[data-fact="System"]').textContent()).toBe(info.os);
    // Every `lumbra serve` run is its own process and session: only their form can be compared.
    expect(await page.locator('[data-fact="Host process"]').textContent()).toMatch(/^[0-9]+$/);
    expect(await page.locator('[data-fact="Session"]').textContent()).toMatch(/^[0-9a-f]{32}$/);
    await s.context.close();
  });
});
