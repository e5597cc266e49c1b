// Search latency in WebKitGTK, the engine the plug-in's editor shows the page in
// (npm run bench:webkit, under X: tests/webview/run-with-xvfb.sh). WebKit's own MiniBrowser
// opens the built page from a loopback server that answers the fixture API and puts the
// stand-in plug-in and a typist into the page; the typist waits until search is ready, types
// the same query as the Chromium benchmark and posts its timings back. Compositing is off, as
// in the plug-in's helper, and the window is sized like the editor (xdotool): without
// compositing WebKit paints each frame's changed area into fresh shared memory that the browser
// window then copies, so MiniBrowser's own size (1024x730 of page) costs each key much more than
// the editor's 410x700. A page with nothing but a search field, typed into the same way, gives the
// floor of this browser on this machine. Prints figures; asserts nothing about time.

import { execFile, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { generateLibrary, libraryJson } from '../../fixtures/library.ts';
import { answerApi, defaultFixtureState } from '../../fixtures/server.ts';
import { serveDist } from '../browser/harness.ts';
import { typeAndTime, typedQuery } from './typing.ts';

const here = dirname(fileURLToPath(import.meta.url));
const miniBrowser = process.env.VORLA_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const runs = 3;
/** MiniBrowser's toolbar and tab bar above the page, in pixels. */
const chrome = 38;
const largePacks = Math.max(1, Math.trunc(Number(process.env.VORLA_PAGE_PACKS ?? 1000)) || 1000);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// The editor's size; MiniBrowser's toolbar keeps its window at least 447 pixels wide.
const editor = { width: 410, height: 700 };

/** The whole page, before the typist starts: a search field that shows what was typed. */
const floorPage = `<!doctype html><html><head><style>body{margin:0;background:#151517;color:#edecec;font:13px sans-serif}</style>
<script>window.__vorlaMetrics = { searchReadyMs: 0, firstPacksMs: 0 };</script></head>
<body><input type="search"><p id="echo"></p><script>
document.querySelector('input').addEventListener('input', (e) => { document.getElementById('echo').textContent = e.target.value; });
</script></body></html>`;

const typist = `
(function () {
  const typeAndTime = ${typeAndTime.toString()};
  const ready = () => window.__vorlaMetrics && window.__vorlaMetrics.searchReadyMs !== undefined;
  const start = () => {
    if (!ready()) return void setTimeout(start, 20);
    // The window takes the editor's size before the first key.
    fetch('__bench/resize', { method: 'POST' })
      .then(() => new Promise((done) => setTimeout(done, 300)))
      .then(() => typeAndTime(${JSON.stringify(typedQuery)}))
      .then((perKey) =>
        fetch('__bench/result', { method: 'POST', body: JSON.stringify({ perKey, metrics: window.__vorlaMetrics, size: [innerWidth, innerHeight] }) })
      );
  };
  window.addEventListener('load', start);
})();`;

/** One page load in MiniBrowser (`packs` 0: the floor page): the timings the typist posted. */
async function openAndType(
  packs: number,
  elementPages: boolean
): Promise<{ perKey: number[]; metrics: Record<string, number>; size: number[] }> {
  const library = generateLibrary({ packs, elementsPerPack: 50 });
  const state = defaultFixtureState(library);
  state.elementPages = elementPages;
  const text = libraryJson(library);
  const standin = readFileSync(join(here, '../../dev/standin.js'));
  let posted: (result: any) => void = () => {};
  let browserPid = 0;
  const result = new Promise<any>((done) => (posted = done));
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      const path = (req.url ?? '/').split('?')[0].replace(/^\//, '');
      if (path === '__bench/resize') {
        // The page's own height is the editor's: MiniBrowser's toolbar and tabs sit above it.
        const script = `for w in $(xdotool search --pid ${browserPid} --onlyvisible); do xdotool windowsize $w ${editor.width} ${editor.height + chrome}; done`;
        return void execFile('sh', ['-c', script], () => res.writeHead(204).end());
      }
      if (path === '__bench/result') {
        res.writeHead(204).end();
        return posted(JSON.parse(body));
      }
      if (path === '__bench/standin.js') return void res.writeHead(200, { 'Content-Type': 'application/javascript' }).end(standin);
      if (path === '__bench/typist.js') return void res.writeHead(200, { 'Content-Type': 'application/javascript' }).end(typist);
      if (path === '' || path === 'index.html') {
        // The stand-in and the typist run before the page's own module.
        const page = String(packs === 0 ? floorPage : serveDist('index.html').body).replace(
          '<head>',
          '<head><script>window.__standinOptions = { hostTempo: true };</script><script src="__bench/standin.js"></script><script src="__bench/typist.js"></script>'
        );
        return void res.writeHead(200, { 'Content-Type': 'text/html' }).end(page);
      }
      const answer = answerApi(state, path, () => text) ?? serveDist(path);
      res.writeHead(answer.status, { 'Content-Type': answer.contentType }).end(answer.body);
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
  const browser = spawn(miniBrowser, ['--private', url], {
    env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
    stdio: 'ignore',
  });
  browserPid = browser.pid ?? 0;
  try {
    return await Promise.race([
      result,
      new Promise<never>((_, fail) => setTimeout(() => fail(new Error(`no timings from MiniBrowser for ${packs} packs`)), 120000 + packs * 60)),
    ]);
  } finally {
    browser.kill();
    server.close();
  }
}

test.skipIf(!process.env.DISPLAY || !existsSync(miniBrowser))('search latency in WebKitGTK', async () => {
  const rows: Record<string, Record<string, number[]>> = {};
  const sizes = new Set<string>();
  // The large library also as a plug-in without pages of elements sends it (the whole document
  // after the packs), up to 1,000 packs: past that it takes minutes a run. Packs 0: the floor page.
  const columns: [string, number, boolean][] = [
    ['10 packs', 10, true],
    [`${largePacks} packs`, largePacks, true],
    ...(largePacks <= 1000 ? [[`${largePacks}, no pages`, largePacks, false] as [string, number, boolean]] : []),
    ['floor page', 0, true],
  ];
  for (const [name, packs, elementPages] of columns) {
    const samples: Record<string, number[]> = (rows[name] = {});
    const add = (k: string, v: number) => (samples[k] ??= []).push(v);
    for (let r = 0; r < runs; r++) {
      const { perKey, metrics, size } = await openAndType(packs, elementPages);
      sizes.add(size.join('x'));
      if (packs > 0) {
        add('first pack names (ms after navigation)', metrics.firstPacksMs);
        add('search ready (ms after navigation)', metrics.searchReadyMs);
      }
      add('keystroke to painted results, first key', perKey[0]);
      add('keystroke to painted results, later keys', median(perKey.slice(1)));
    }
  }
  const column = (v: number[] | undefined) => (v ? median(v).toFixed(1) : '—').padStart(12);
  console.log(
    [
      `${('WebKitGTK, median of ' + runs + ' runs').padEnd(42)}${columns.map(([name]) => name.padStart(16)).join('')}`,
      ...Object.keys(rows['10 packs']).map((k) => `${k.padEnd(42)}${columns.map(([name]) => column(rows[name][k]).padStart(16)).join('')}`),
      `page size: ${[...sizes].join(', ')} (the editor: ${editor.width}x${editor.height})`,
    ].join('\n')
  );
}, 1800000);
