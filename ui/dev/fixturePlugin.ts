// Dev server only: serves the API from fixture data and puts the stand-in plug-in bridge into
// the page, so `npm run dev` gives the whole page with hot reload and no plug-in.
//   VORLA_FIXTURE=handmade | empty | <element count>   (default 2000)
//   VORLA_ONBOARDING=1                                  shows the first-run introduction
//   VORLA_STANDALONE=1                                  no host tempo: the page picks the preview tempo

import type { Plugin } from 'vite';
import { generateLibrary, handmadeLibrary, libraryJson } from '../fixtures/library.ts';
import { answerApi, defaultFixtureState, type FixtureState } from '../fixtures/server.ts';
import type { Library } from '../src/library.ts';

export function fixtureLibrary(choice: string | undefined): Library {
  if (choice === 'handmade') return handmadeLibrary();
  if (choice === 'empty') return { rootPath: '/home/producer/Music/Lumbra/Library', packs: [] };
  const elements = Math.max(1, Number(choice) || 2000);
  const elementsPerPack = 100;
  return generateLibrary({ packs: Math.ceil(elements / elementsPerPack), elementsPerPack });
}

export function standinFixtures(): Plugin {
  let state: FixtureState;
  let text = '';
  return {
    name: 'vorla-standin-fixtures',
    apply: 'serve',
    configureServer(server) {
      const library = fixtureLibrary(process.env.VORLA_FIXTURE);
      text = libraryJson(library);
      state = defaultFixtureState(library);
      state.settings.onboardingCompleted = process.env.VORLA_ONBOARDING !== '1';
      state.hostTempo = process.env.VORLA_STANDALONE !== '1';
      server.middlewares.use((req, res, next) => {
        const path = decodeURI((req.url ?? '').split('?')[0]).replace(/^\//, '');
        if (path === '__standin/state' && req.method === 'POST') {
          let body = '';
          req.on('data', (chunk) => (body += chunk));
          req.on('end', () => {
            applyStandinPatch(state, body);
            res.statusCode = 204;
            res.end();
          });
          return;
        }
        const answer = answerApi(state, (req.url ?? '').split('?')[0].replace(/^\//, ''), () => text);
        if (!answer) return next();
        res.statusCode = answer.status;
        res.setHeader('Content-Type', answer.contentType);
        res.end(answer.body);
      });
    },
    transformIndexHtml: () => [
      {
        tag: 'script',
        children: `window.__standinOptions = { simulate: true, panel: true, hostTempo: ${state.hostTempo} };`,
        injectTo: 'head-prepend',
      },
      { tag: 'script', attrs: { src: '/dev/standin.js' }, injectTo: 'head' },
    ],
  };
}

/** Applies what the stand-in reports (onboarding done, host tempo, last played render). */
export function applyStandinPatch(state: FixtureState, body: string): void {
  let patch: Record<string, unknown> = {};
  try {
    patch = JSON.parse(body);
  } catch {
    return;
  }
  if (patch.onboardingCompleted === true) state.settings.onboardingCompleted = true;
  if (typeof patch.currentHostBpm === 'number') state.currentHostBpm = patch.currentHostBpm;
  if (typeof patch.lastPlayedPath === 'string') state.lastPlayedPath = patch.lastPlayedPath;
}
