import { defineConfig } from 'vitest/config';

// Browser tests drive one Chromium per file from Node; files run one after another so the two
// cores of a build machine are not shared by several browsers.
export default defineConfig({
  test: {
    include: process.env.VORLA_PAGE_BENCH ? [`tests/bench/${process.env.VORLA_PAGE_BENCH}.bench.test.ts`] : ['tests/browser/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 30000,
    hookTimeout: 60000,
  },
});
