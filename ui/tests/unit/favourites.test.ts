import { describe, expect, test } from 'vitest';
import { handmadeLibrary } from '../../fixtures/library';
import { Bridge } from '../../src/bridge';
import { Favourites } from '../../src/favourites';
import { buildIndex } from '../../src/library';
import { fakeJuce } from './fakeJuce';

const index = buildIndex(handmadeLibrary());
const [shaker, arp, bass] = index.elements;

function setup(functions = ['getWaveformPeaks', 'getFavourites']) {
  const f = fakeJuce(functions);
  const favourites = new Favourites(new Bridge(f.juce));
  const answer = (result: unknown) => {
    const call = f.emitted.find((e) => e.name === '__juce__invoke' && e.payload.name === 'getFavourites');
    f.send('__juce__complete', { promiseId: call!.payload.resultId, result });
  };
  return { f, favourites, answer };
}

describe('favourites', () => {
  test('read from the plug-in by pack id and element name, skipping entries of the wrong shape', async () => {
    const { favourites, answer } = setup();
    const loaded = favourites.load();
    answer([
      { packId: shaker.pack.id, element: shaker.element.name },
      { packId: bass.pack.id, element: bass.element.name },
      { packId: 5, element: 'x' },
      'text',
      null,
      { packId: 'Gone_120_1_0', element: 'No longer scanned' },
    ]);
    await loaded;
    expect(favourites.state.get().available).toBe(true);
    expect(favourites.of(index.elements)).toEqual([shaker, bass]);
    expect([arp, bass].map((e) => favourites.has(e))).toEqual([false, true]);
  });

  test('a change is sent to the plug-in and shown at once', async () => {
    const { f, favourites, answer } = setup();
    const loaded = favourites.load();
    answer([]);
    await loaded;
    favourites.toggle(arp);
    favourites.toggle(bass);
    favourites.toggle(arp);
    expect(f.emitted.filter((e) => e.name === 'setFavourite').map((e) => e.payload)).toEqual([
      { packId: arp.pack.id, element: arp.element.name, favourite: true },
      { packId: bass.pack.id, element: bass.element.name, favourite: true },
      { packId: arp.pack.id, element: arp.element.name, favourite: false },
    ]);
    expect(favourites.of(index.elements)).toEqual([bass]);
  });

  test('a plug-in without favourites gets no stars, and nothing is sent', async () => {
    const { f, favourites } = setup(['getWaveformPeaks']);
    await favourites.load();
    favourites.toggle(arp);
    expect(favourites.state.get().available).toBe(false);
    expect(f.emitted).toEqual([]);
  });
});
