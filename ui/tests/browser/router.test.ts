// The page against the plug-in's own resource router (through `lumbra serve`, which answers one
// request path the way the editor's resource provider does) over a real library folder: what
// the page shows and sends must follow the router's JSON.
// Runs when VORLA_LUMBRA names the tool (ctest sets it).

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Browser } from 'playwright-core';
import type { FixtureResponse } from '../../fixtures/server.ts';
import { launchBrowser, openPage } from './harness.ts';

const lumbra = process.env.VORLA_LUMBRA;

/**
 * The demo library the tool writes, plus one pack whose folder and cover names hold "+": the
 * page must send it as %2B, because the router reads a plain "+" as a space.
 */
function makeLibraryFolder(root: string, run: (args: string[]) => void) {
  run(['demo-library', root]);
  const plus = 'C++ Tools_Fm_133_2_1';
  const demoCover = readdirSync(root)
    .map((pack) => join(root, pack, `${pack}_Cover`))
    .flatMap((dir) => (existsSync(dir) ? readdirSync(dir).map((f) => join(dir, f)) : []))
    .find((f) => f.endsWith('.png'));
  const file = (path: string, body: string | Buffer = '') => {
    mkdirSync(join(root, path, '..'), { recursive: true });
    writeFileSync(join(root, path), body);
  };
  file(`${plus}/${plus}_Cover/cover+art.png`, readFileSync(demoCover!));
  file(`${plus}/${plus}_alc/Perc_Shaker_133.alc`);
  file(`${plus}/${plus}_Render/Perc_Shaker_133_133.ogg`);
}

describe.skipIf(!lumbra)('the page on the plug-in router', () => {
  let browser: Browser;
  let root: string;
  let home: string;

  const tool = (args: string[]) =>
    spawnSync(lumbra!, args, {
      env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, '.config'), XDG_DATA_HOME: join(home, '.local/share') },
      maxBuffer: 256 * 1024 * 1024,
    });
  const serve = (path: string): FixtureResponse => {
    const run = tool(['serve', root, '/' + path]);
    if (run.status !== 0) return { status: 404, contentType: 'text/plain', body: 'no resource' };
    const mime = run.stderr.toString().trim().split('\n').pop() ?? 'application/octet-stream';
    return { status: 200, contentType: mime, body: run.stdout };
  };

  beforeAll(async () => {
    const scratch = mkdtempSync(join(tmpdir(), 'vorla-ui-router-'));
    root = join(scratch, 'Library');
    home = join(scratch, 'home');
    mkdirSync(home);
    makeLibraryFolder(root, (args) => {
      if (tool(args).status !== 0) throw new Error(`lumbra ${args.join(' ')} failed`);
    });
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
    expect(packs.map((p) => p.name)).toContain('C++ Tools');
    await page.locator('.pack').first().waitFor();
    expect(await page.locator('.pack .pack-name').allTextContents()).toEqual(packs.map((p) => p.name));
    // The packs came first from the router's packs feed, their counts as the whole document has them.
    expect(s.requests('api/library-packs.json')).toBe(1);
    expect(await page.locator('.pack .pack-count').allTextContents()).toEqual(
      packs.map((p) => `${p.elements.length} element${p.elements.length === 1 ? '' : 's'}`)
    );
    // Every cover the scan found arrives, the one with "+" in its name included.
    await page.waitForFunction(
      (n) => [...document.querySelectorAll('img.cover')].filter((i) => (i as HTMLImageElement).naturalWidth > 0).length === n,
      packs.filter((p) => p.coverPath).length
    );
    await s.shot('router-library');

    const pack = packs.find((p) => p.elements.some((e: any) => e.hasProjectFolder));
    const element = pack.elements.find((e: any) => Object.keys(e.renders).length > 1);
    await page.locator('.pack', { hasText: pack.name }).click();
    await page.locator('.element', { hasText: element.name.replace(/_/g, ' ') }).click();
    expect(await s.events('playElement')).toEqual([{ renders: element.renders }]);
    expect(await page.locator('.element .badge.project').count()).toBe(pack.elements.filter((e: any) => e.hasProjectFolder).length);
    await s.shot('router-pack');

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
