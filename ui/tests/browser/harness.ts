// Runs the built page in Debian's Chromium against the stand-in plug-in: the page's files come
// from the build folder, the API from fixture data, and window.__JUCE__ from dev/standin.js.
// No network and no server: every request is answered by request interception.

import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { applyStandinPatch } from '../../dev/fixturePlugin.ts';
import { libraryJson } from '../../fixtures/library.ts';
import { answerApi, defaultFixtureState, type FixtureResponse, type FixtureState } from '../../fixtures/server.ts';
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

export function serveDist(path: string): FixtureResponse {
  const file = join(distDir, decodeURIComponent(path) || 'index.html');
  if (!file.startsWith(distDir) || !existsSync(file)) return { status: 404, contentType: 'text/plain', body: 'not found' };
  return { status: 200, contentType: mimeTypes[extname(file)] ?? 'application/octet-stream', body: readFileSync(file) };
}

export interface PageSetup {
  library: Library | null;
  settings?: Partial<FixtureState['settings']>;
  currentHostBpm?: number;
  volume?: number;
  /** False: a host without a tempo (the Standalone), for the resources and the stand-in alike. */
  hostTempo?: boolean;
  standin?: Record<string, unknown>;
  /** Fields of api/system-info.json to add or replace. */
  systemInfo?: Record<string, unknown>;
  height?: number;
  loopbackServer?: boolean;
  /** Answers the API instead of the fixtures (for instance the plug-in's own router). */
  api?: (path: string) => FixtureResponse | null;
  /** What api/library-status.json answers; without it the route is missing, as in older plug-ins. */
  libraryStatus?: Record<string, unknown>;
  /** False: no api/library-packs.json, as in older plug-ins. */
  packsFeed?: boolean;
  /** Holds the answer to api/library.json until the test releases it. */
  holdLibrary?: Promise<void>;
  /** False: no api/library-elements/, as in older plug-ins. */
  elementPages?: boolean;
  /** Awaited before answering a page of elements (path below the page root), for a test to hold or change it. */
  beforeElementPage?: (path: string) => Promise<void> | void;
}

export interface Session {
  context: BrowserContext;
  page: Page;
  state: FixtureState;
  /** Events the page sent to the stand-in, optionally only those of one name. */
  events(name?: string): Promise<any[]>;
  emit(name: string, payload?: unknown): Promise<void>;
  shot(name: string): Promise<void>;
  /** How many times the page asked for `path` (below the page root). */
  requests(path: string): number;
  /** The paths asked for that start with `prefix`, in order. */
  requested(prefix: string): string[];
}

export async function openPage(browser: Browser, setup: PageSetup): Promise<Session> {
  const state = defaultFixtureState(setup.library);
  Object.assign(state.settings, setup.settings);
  Object.assign(state.systemInfo, setup.systemInfo);
  if (setup.currentHostBpm !== undefined) state.currentHostBpm = setup.currentHostBpm;
  if (setup.volume !== undefined) state.volume = setup.volume;
  if (setup.hostTempo !== undefined) state.hostTempo = setup.hostTempo;
  if (setup.libraryStatus) state.libraryStatus = setup.libraryStatus;
  if (setup.packsFeed !== undefined) state.packsFeed = setup.packsFeed;
  if (setup.elementPages !== undefined) state.elementPages = setup.elementPages;
  const requested = new Map<string, number>();
  const order: string[] = [];
  // Serialised once per library object; a test may swap the library between requests.
  let text = { of: null as Library | null, json: '' };
  const libraryText = () => {
    if (text.of !== state.library) text = { of: state.library, json: state.library ? libraryJson(state.library) : '' };
    return text.json;
  };

  // Pages of elements too, each once per library and revision, as the plug-in's snapshot keeps
  // its texts: the timings are the page's, not the fixture's serialising.
  let pages = { of: null as Library | null, revision: undefined as unknown, answers: new Map<string, FixtureResponse>() };
  const elementPage = (path: string) => {
    if (pages.of !== state.library || pages.revision !== state.libraryStatus?.revision)
      pages = { of: state.library, revision: state.libraryStatus?.revision, answers: new Map() };
    const answer = pages.answers.get(path) ?? answerApi(state, path)!;
    pages.answers.set(path, answer);
    return answer;
  };

  const context = await browser.newContext({ viewport: { width: 410, height: setup.height ?? 700 } });
  const standinOptions = { hostTempo: state.hostTempo, ...setup.standin };
  await context.addInitScript({ content: `window.__standinOptions = ${JSON.stringify(standinOptions)};` });
  await context.addInitScript({ path: standinScript });
  const respond = (path: string, postData: string | null): FixtureResponse => {
    requested.set(path, (requested.get(path) ?? 0) + 1);
    order.push(path);
    if (path === '__standin/state') {
      applyStandinPatch(state, postData ?? '');
      return { status: 204, contentType: 'text/plain', body: '' };
    }
    const answer = setup.api ? (path.startsWith('api/') ? setup.api(path) : null) : path.startsWith('api/library-elements/') ? elementPage(path) : answerApi(state, path, libraryText);
    return answer ?? serveDist(path);
  };

  let server: Server | null = null;
  let pageUrl = origin;
  if (setup.loopbackServer) {
    // A real HTTP server on the loopback address, for timings that include the browser's own
    // network stack rather than the test driver's request interception.
    server = createServer((req, res) => {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', () => {
        const answer = respond((req.url ?? '/').split('?')[0].replace(/^\//, ''), req.method === 'POST' ? body : null);
        res.writeHead(answer.status, { 'Content-Type': answer.contentType });
        res.end(answer.body);
      });
    });
    await new Promise<void>((done) => server!.listen(0, '127.0.0.1', done));
    pageUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
  } else {
    await context.route('**/*', async (route) => {
      const request = route.request();
      const url = new URL(request.url());
      if (url.origin + '/' !== origin) return route.abort();
      const path = url.pathname.replace(/^\//, '');
      if (path === 'api/library.json' && setup.holdLibrary) await setup.holdLibrary;
      if (path.startsWith('api/library-elements/')) await setup.beforeElementPage?.(path);
      const answer = respond(path, request.postData());
      return route.fulfill({ status: answer.status, contentType: answer.contentType, body: Buffer.from(answer.body) });
    });
  }

  const page = await context.newPage();
  page.setDefaultTimeout(5000);
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(pageUrl);
  context.on('close', () => server?.close());
  mkdirSync(screenshotDir, { recursive: true });

  return {
    context,
    page,
    state,
    events: (name?: string) =>
      page.evaluate((n) => (n ? (window as any).__standin.named(n) : (window as any).__standin.events), name),
    emit: (name: string, payload?: unknown) => {
      // The plug-in's status route and its event always agree.
      if (name === 'libraryChanged' && state.libraryStatus && payload && typeof payload === 'object')
        state.libraryStatus = payload as Record<string, unknown>;
      return page.evaluate(([n, p]) => (window as any).__standin.emit(n, p), [name, payload] as const);
    },
    requests: (path: string) => requested.get(path) ?? 0,
    requested: (prefix: string) => order.filter((p) => p.startsWith(prefix)),
    shot: async (name: string) => {
      if (errors.length) throw new Error('page errors: ' + errors.join('; '));
      await page.screenshot({ path: join(screenshotDir, `${name}.png`) });
    },
  };
}
