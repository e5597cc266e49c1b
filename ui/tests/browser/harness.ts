// Runs the built page in Debian's Chromium against the stand-in plug-in: the page's files come
// from the build folder, the API from fixture data, and window.__JUCE__ from dev/standin.js.
// No network and no server: every request is answered by request interception.

import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { applyStandinPatch } from '../../dev/fixturePlugin.ts';
import { libraryJson } from '../../fixtures/library.ts';
import { answerApi, defaultFixtureState, type FixtureState } from '../../fixtures/server.ts';
import type { Library } from '../../src/library.ts';

const here = dirname(fileURLToPath(import.meta.url));
export const distDir = resolve(process.env.VORLA_UI_DIST ?? join(here, '../../dist'));
export const screenshotDir = resolve(process.env.VORLA_UI_SCREENSHOTS ?? join(here, '../../test-results/screenshots'));
const standinScript = join(here, '../../dev/standin.js');
const origin = 'http://vorla.test/';

const chromiumArgs = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

const mimeTypes: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'application/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

export async function launchBrowser(): Promise<Browser> {
  if (!existsSync(join(distDir, 'index.html')))
    throw new Error(`no built page in ${distDir}: build it first (npm run build or the vorla_ui target)`);
  // Playwright gives every launch a fresh temporary user-data dir and removes it afterwards.
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: chromiumArgs });
}

export interface PageSetup {
  library: Library | null;
  settings?: Partial<FixtureState['settings']>;
  currentHostBpm?: number;
  standin?: Record<string, unknown>;
  height?: number;
}

export interface Session {
  context: BrowserContext;
  page: Page;
  state: FixtureState;
  /** Events the page sent to the stand-in, optionally only those of one name. */
  events(name?: string): Promise<any[]>;
  emit(name: string, payload?: unknown): Promise<void>;
  shot(name: string): Promise<void>;
}

export async function openPage(browser: Browser, setup: PageSetup): Promise<Session> {
  const state = defaultFixtureState(setup.library);
  Object.assign(state.settings, setup.settings);
  if (setup.currentHostBpm !== undefined) state.currentHostBpm = setup.currentHostBpm;
  // Serialised once per library object; a test may swap the library between requests.
  let text = { of: null as Library | null, json: '' };
  const libraryText = () => {
    if (text.of !== state.library) text = { of: state.library, json: state.library ? libraryJson(state.library) : '' };
    return text.json;
  };

  const context = await browser.newContext({ viewport: { width: 410, height: setup.height ?? 700 } });
  await context.addInitScript({ content: `window.__standinOptions = ${JSON.stringify(setup.standin ?? {})};` });
  await context.addInitScript({ path: standinScript });
  await context.route('**/*', async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    if (url.origin + '/' !== origin) return route.abort();
    const path = url.pathname.replace(/^\//, '');
    if (path === '__standin/state') {
      applyStandinPatch(state, request.postData() ?? '');
      return route.fulfill({ status: 204 });
    }
    const answer = answerApi(state, path, libraryText);
    if (answer) return route.fulfill({ status: answer.status, contentType: answer.contentType, body: Buffer.from(answer.body) });
    const file = join(distDir, decodeURIComponent(path) || 'index.html');
    if (!file.startsWith(distDir) || !existsSync(file)) return route.fulfill({ status: 404, body: 'not found' });
    return route.fulfill({ status: 200, contentType: mimeTypes[extname(file)] ?? 'application/octet-stream', body: readFileSync(file) });
  });

  const page = await context.newPage();
  page.setDefaultTimeout(5000);
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(origin);
  mkdirSync(screenshotDir, { recursive: true });

  return {
    context,
    page,
    state,
    events: (name?: string) =>
      page.evaluate((n) => (n ? (window as any).__standin.named(n) : (window as any).__standin.events), name),
    emit: (name: string, payload?: unknown) =>
      page.evaluate(([n, p]) => (window as any).__standin.emit(n, p), [name, payload] as const),
    shot: async (name: string) => {
      if (errors.length) throw new Error('page errors: ' + errors.join('; '));
      await page.screenshot({ path: join(screenshotDir, `${name}.png`) });
    },
  };
}
