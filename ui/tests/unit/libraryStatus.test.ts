import { describe, expect, test } from 'vitest';
import { Bridge } from '../../src/bridge';
import { LibraryStatusFeed, readLibraryStatus } from '../../src/libraryStatus';
import { fakeJuce } from './fakeJuce';

describe('library status', () => {
  test.each([
    [{ state: 'scanning', packsFound: 12, revision: 0, libraryPath: '/m/L' }, { state: 'scanning', packsFound: 12, revision: 0, reason: null, libraryPath: '/m/L' }],
    [{ state: 'failed', packsFound: 0, revision: 3, reason: 'notAFolder', libraryPath: '/m/L' }, { state: 'failed', packsFound: 0, revision: 3, reason: 'notAFolder', libraryPath: '/m/L' }],
    // A reason this page does not know still says that the folder could not be read.
    [{ state: 'failed', reason: 'quota' }, { state: 'failed', packsFound: 0, revision: 0, reason: 'unreadable', libraryPath: '' }],
    // A reason only belongs to a failure; numbers that are no counts read as 0.
    [{ state: 'ready', reason: 'missing', packsFound: -4, revision: 2.7 }, { state: 'ready', packsFound: 0, revision: 2, reason: null, libraryPath: '' }],
    [{ state: 'ready', packsFound: '9', revision: NaN, libraryPath: 7 }, { state: 'ready', packsFound: 0, revision: 0, reason: null, libraryPath: '' }],
    [{ state: 'done' }, null],
    [{}, null],
    [null, null],
    ['ready', null],
  ])('%j reads as %j', (payload, expected) => {
    expect(readLibraryStatus(payload)).toEqual(expected);
  });

  test('an event that came first is not overwritten by the route answer that was on its way', async () => {
    const f = fakeJuce();
    let answer!: (v: unknown) => void;
    const feed = new LibraryStatusFeed(new Bridge(f.juce), () => new Promise((done) => (answer = done)));
    expect(feed.state.get()).toEqual({ known: false, status: null });

    f.send('libraryChanged', { state: 'ready', packsFound: 5, revision: 2 });
    answer({ state: 'scanning', packsFound: 1, revision: 1 });
    await Promise.resolve();
    await Promise.resolve();
    expect(feed.state.get().status).toMatchObject({ state: 'ready', revision: 2 });

    // A payload that is no status changes nothing.
    f.send('libraryChanged', { state: 42 });
    expect(feed.state.get().status).toMatchObject({ state: 'ready', revision: 2 });

    feed.rescan();
    expect(f.emitted).toEqual([{ name: 'rescanLibrary', payload: {} }]);
  });

  test('a plug-in without the route leaves the status known but empty', async () => {
    const feed = new LibraryStatusFeed(new Bridge(fakeJuce().juce), () => Promise.reject(new Error('404')));
    await new Promise((done) => setTimeout(done, 0));
    expect(feed.state.get()).toEqual({ known: true, status: null });
  });
});
