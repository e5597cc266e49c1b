import { defineConfig } from 'vite';
import { standinFixtures } from './dev/fixturePlugin.ts';

export default defineConfig({
  // The plug-in serves the page below a resource-provider root whose form differs per
  // platform, so every URL in the built page is relative.
  base: './',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    target: 'es2020',
    modulePreload: { polyfill: false },
    reportCompressedSize: true,
  },
  plugins: [standinFixtures()],
});
