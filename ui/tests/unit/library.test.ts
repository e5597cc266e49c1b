import { describe, expect, test } from 'vitest';
import { generateLibrary, handmadeLibrary, libraryJson, libraryPacksJson } from '../../fixtures/library';
import {
  applyFilter,
  buildIndex,
  compareNames,
  counted,
  displayText,
  filterOptions,
  noFilter,
  noKey,
  packElements,
  readLibrary,
  refines,
  renderTemposOf,
  Searcher,
  type SearchResult,
  type LibraryIndex,
} from '../../src/library';

const handmade = () => buildIndex(readLibrary(JSON.parse(libraryJson(handmadeLibrary()))));
const names = (entries: { element: { name: string } }[]) => entries.map((e) => e.element.name);

describe('reading library.json', () => {
  test('keeps every field and hands back renders as the very objects the JSON held', () => {
    const json = JSON.parse(libraryJson(handmadeLibrary()));
    const lib = readLibrary(json);
    expect(lib).toEqual(json);
    expect(lib.packs[1].elements[1].renders).toBe(json.packs[1].elements[1].renders);
  });

  test('fields of the wrong type take their empty values instead of breaking the page', () => {
    const lib = readLibrary({
      rootPath: 5,
      packs: [{ id: 'P_120_1_0', name: 'P', key: 7, bpm: '120', elements: [{ name: 'E', renders: ['x'], hasProjectFolder: 'yes' }, null] }],
    });
    expect(lib.rootPath).toBe('');
    expect(lib.packs[0]).toMatchObject({ key: null, bpm: 0, author: '', coverPath: '' });
    expect(lib.packs[0].elements[0]).toMatchObject({ name: 'E', renders: {}, hasProjectFolder: false, key: null });
    expect(lib.packs[0].elements[1].name).toBe('');
    expect(readLibrary(null)).toEqual({ rootPath: '', packs: [] });
    expect(readLibrary({ packs: 'none' }).packs).toEqual([]);
  });

  test('the packs feed gives packs without elements, each with its count', () => {
    const lib = handmadeLibrary();
    const feed = JSON.parse(libraryPacksJson(lib));
    const packs = readLibrary(feed).packs;
    expect(packs.map((p) => p.elementCount)).toEqual(lib.packs.map((p) => p.elements.length));
    expect(packs.map(({ elementCount, ...p }) => p)).toEqual(lib.packs.map((p) => ({ ...p, elements: [] })));
    // A count that is no count reads as 0.
    const odd = readLibrary({ packs: [{ elementCount: -3 }, { elementCount: '12' }, { elementCount: 2.9 }] }).packs;
    expect(odd.map((p) => p.elementCount)).toEqual([0, 0, 2]);
  });
});

describe('names that are no UTF-8 on disk', () => {
  // "Caf\xe9" on disk: the plug-in writes the byte E9 as U+10FFE9.
  const escaped = 'Caf\u{10FFE9}';

  test('show their bytes as Latin-1 letters, and keep paths exactly as the JSON gave them', () => {
    const json = JSON.parse(
      JSON.stringify({
        rootPath: '/lib',
        packs: [
          {
            id: escaped + '_Am_120_1_0',
            name: escaped,
            author: 'J\u{10FFFC}rgen',
            coverPath: '/lib/' + escaped + '.png',
            elements: [{ name: 'Bass_' + escaped, alcPath: '/lib/' + escaped + '.alc', renders: { '120': '/lib/' + escaped + '.ogg' } }],
          },
        ],
      })
    );
    const pack = readLibrary(json).packs[0];
    expect([pack.name, pack.author, pack.elements[0].name]).toEqual(['Café', 'Jürgen', 'Bass_Café']);
    expect([pack.id, pack.coverPath, pack.elements[0].alcPath]).toEqual([
      escaped + '_Am_120_1_0',
      '/lib/' + escaped + '.png',
      '/lib/' + escaped + '.alc',
    ]);
    expect(pack.elements[0].renders).toBe(json.packs[0].elements[0].renders);
  });

  test('other text is shown unchanged, other private-use characters included', () => {
    for (const text of ['', 'Café – 日本語 🎹', '\u{10FEFF}', '\u{10FF00}'.slice(0, 1)]) expect(displayText(text)).toBe(text);
    expect(displayText('\u{10FF00}\u{10FF41}\u{10FFFF}')).toBe('\u0000A\u00FF');
  });
});

describe('index', () => {
  test('flattens packs in order and remembers where each pack starts', () => {
    const index = handmade();
    expect(index.elements.map((e) => e.id)).toEqual([0, 1, 2, 3, 4, 5]);
    expect(index.packs.map((p) => [p.pack.name, p.first, p.count])).toEqual([
      ['C++ Tools', 0, 2],
      ['Midnight Drive', 2, 4],
      ['Sunset Tape', 6, 0],
    ]);
    expect(names(packElements(index, index.packs[1]))).toEqual([
      'Bass_Wobble_Fm_140_Wavetable',
      'Drums_Funk Break_96_Drum_Rack',
      'Live_Instrument_Warm Pad_Am_90_Instrument_Rack',
      'Vox_Chop_Am',
    ]);
    // "0120x" reads as 120 like "120" does, so the element has two tempos.
    expect(renderTemposOf(index.elements[3])).toEqual([120, 145]);
  });
});

describe('natural order', () => {
  test('numbers in names compare by value, case aside', () => {
    const names = ['Pack 561', 'pack 7', 'Pack 61', 'Pack 061b', 'Pack 6', 'Pack A', 'Pack a'];
    expect([...names].sort(compareNames)).toEqual(['Pack 6', 'pack 7', 'Pack 61', 'Pack 061b', 'Pack 561', 'Pack A', 'Pack a']);
  });

  test('packs and their elements are listed in natural order whatever order the JSON has', () => {
    const base = handmadeLibrary().packs[1];
    const pack = (name: string, elements: string[]) => ({
      ...base,
      id: name + '_120_1_0',
      name,
      elements: elements.map((n) => ({ ...base.elements[0], name: n })),
    });
    const index = buildIndex({ rootPath: '/lib', packs: [pack('Pack 561', ['Loop 10', 'Loop 9']), pack('Pack 61', ['Loop 2', 'Loop 1'])] });
    expect(index.packs.map((p) => p.pack.name)).toEqual(['Pack 61', 'Pack 561']);
    expect(index.elements.map((e) => `${e.pack.name}/${e.element.name}`)).toEqual([
      'Pack 61/Loop 1',
      'Pack 61/Loop 2',
      'Pack 561/Loop 9',
      'Pack 561/Loop 10',
    ]);
    expect(index.packs.map((p) => [p.first, p.count])).toEqual([
      [0, 2],
      [2, 2],
    ]);
  });
});

describe('filters', () => {
  const index = handmade();
  const drive = packElements(index, index.packs[1]);

  test('offer only values present in the list, keys sorted with "no key" last', () => {
    expect(filterOptions(drive)).toEqual({
      categories: ['Bass', 'Drums', 'Live_Instrument', 'Vox'],
      keys: ['Am', 'Fm', noKey],
      tempos: [90, 96, 140],
    });
  });

  test.each([
    [{ category: 'Bass' }, ['Bass_Wobble_Fm_140_Wavetable']],
    [{ key: 'Am' }, ['Live_Instrument_Warm Pad_Am_90_Instrument_Rack', 'Vox_Chop_Am']],
    [{ key: noKey }, ['Drums_Funk Break_96_Drum_Rack']],
    [{ bpm: 96 }, ['Drums_Funk Break_96_Drum_Rack']],
    [{ category: 'Vox', key: 'Am' }, ['Vox_Chop_Am']],
    [{ category: 'Vox', bpm: 90 }, []],
  ])('%j keeps %j', (f, expected) => {
    expect(names(applyFilter(drive, { ...noFilter, ...f }))).toEqual(expected);
  });

  test('no filter returns the list itself', () => {
    expect(applyFilter(drive, noFilter)).toBe(drive);
  });
});

describe('search', () => {
  test.each([
    ['wobble', ['Bass_Wobble_Fm_140_Wavetable']],
    ['WOBBLE', ['Bass_Wobble_Fm_140_Wavetable']],
    ['warm pad', ['Live_Instrument_Warm Pad_Am_90_Instrument_Rack']],
    ['pad warm', ['Live_Instrument_Warm Pad_Am_90_Instrument_Rack']],
    ['live_instrument', ['Live_Instrument_Warm Pad_Am_90_Instrument_Rack']],
    ['drum rack', ['Drums_Funk Break_96_Drum_Rack']],
    ['operator', ['Synth_Arp_Fm_133_Operator']],
    ['c++', ['Perc_Shaker_133', 'Synth_Arp_Fm_133_Operator']],
    // The pack's genre, author and checker find its elements too.
    ['deep house', ['Bass_Wobble_Fm_140_Wavetable', 'Drums_Funk Break_96_Drum_Rack', 'Live_Instrument_Warm Pad_Am_90_Instrument_Rack', 'Vox_Chop_Am']],
    ['kiln', ['Perc_Shaker_133', 'Synth_Arp_Fm_133_Operator']],
    ['qa desk bass', ['Bass_Wobble_Fm_140_Wavetable']],
    ['techno arp', ['Synth_Arp_Fm_133_Operator']],
    ['nothing like this', []],
  ])('%j finds %j', (query, expected) => {
    expect(names(new Searcher(handmade()).search(query).elements)).toEqual(expected);
  });

  test('packs match by name, author and genre', () => {
    const s = new Searcher(handmade());
    expect(s.search('deep house').packs.map((p) => p.pack.name)).toEqual(['Midnight Drive']);
    expect(s.search('kiln').packs.map((p) => p.pack.name)).toEqual(['C++ Tools']);
    expect(s.search('   ').packs).toEqual([]);
  });

  test('narrowing a query gives the same hits as searching afresh, also after widening', () => {
    const index: LibraryIndex = buildIndex(generateLibrary({ packs: 20, elementsPerPack: 50, seed: 7 }));
    const typed = new Searcher(index);
    const sequence = ['b', 'ba', 'bas', 'bass', 'bass ', 'bass w', 'bass wa', 'bass w', 'bass', 'synth lead', 'synth lead am'];
    for (const q of sequence) {
      const fresh = new Searcher(index).search(q);
      const incremental = typed.search(q);
      expect(incremental.elements.map((e) => e.id), q).toEqual(fresh.elements.map((e) => e.id));
      expect(incremental.packs.map((p) => p.index), q).toEqual(fresh.packs.map((p) => p.index));
    }
    expect(typed.search('bass').elements.length).toBeGreaterThan(0);
  });

  test('a first screenful of hits, then the rest between macrotasks, equals one whole search; keys typed meanwhile drop it', async () => {
    const index: LibraryIndex = buildIndex(generateLibrary({ packs: 20, elementsPerPack: 50, seed: 7 }));
    const whole = new Searcher(index).search('a');
    expect(whole.elements.length).toBeGreaterThan(100);

    const typed = new Searcher(index);
    const first = typed.search('a', 10);
    expect(first.complete).toBe(false);
    expect(first.elements).toEqual(whole.elements.slice(0, 10));
    expect(first.packs).toEqual(whole.packs);
    const rest = await typed.finish(first, () => false, 97);
    expect(rest!.complete).toBe(true);
    expect(rest!.elements.map((e) => e.id)).toEqual(whole.elements.map((e) => e.id));
    // The finished result is what the next key narrows: a first screenful of it again, then the rest.
    const ab = new Searcher(index).search('ab').elements.map((e) => e.id);
    expect(ab.length).toBeGreaterThan(10);
    const narrowed = typed.search('ab', 10);
    expect(narrowed.complete).toBe(false);
    expect(narrowed.elements.map((e) => e.id)).toEqual(ab.slice(0, 10));
    expect((await typed.finish(narrowed, () => false, 7))!.elements.map((e) => e.id)).toEqual(ab);
    expect(typed.search('abl').elements.map((e) => e.id)).toEqual(new Searcher(index).search('abl').elements.map((e) => e.id));

    const dropped = new Searcher(index);
    expect(await dropped.finish(dropped.search('e', 5), () => true)).toBeNull();
    // A search whose hits fit under the limit is whole at once.
    expect(new Searcher(index).search('a', 1e6).complete).toBe(true);
  });

  test('keys typed before the rest of the previous hits was found narrow to the same hits as a fresh search', async () => {
    const index: LibraryIndex = buildIndex(generateLibrary({ packs: 20, elementsPerPack: 50, seed: 7 }));
    const ids = (r: SearchResult | null) => r!.elements.map((e) => e.id);
    const typed = new Searcher(index);
    // Each key stops at a first screenful; some of the rest is found before the next key drops it.
    const sequence: Array<[string, number]> = [['a', 0], ['ab', 2], ['abl', 1], ['ab', 0], ['b', 3], ['ba', 0], ['bas', 1], ['bass w', 0], ['e', 1], ['e s', 2]];
    for (const [q, slicesBeforeNextKey] of sequence) {
      const whole = ids(new Searcher(index).search(q));
      const first = typed.search(q, 10);
      expect(ids(first), q).toEqual(whole.slice(0, 10));
      let slices = 0;
      await typed.finish(first, () => slices++ >= slicesBeforeNextKey, 53);
    }
    const last = typed.search('e st', 10);
    expect(ids(await typed.finish(last, () => false, 53))).toEqual(ids(new Searcher(index).search('e st')));
    // A first screenful handed out stays as it was while the rest is found.
    const first = typed.search('e', 5);
    const shown = ids(first);
    await typed.finish(first, () => false, 53);
    expect(ids(first)).toEqual(shown);
    // A newer search replaces an older one: the older one's rest is not looked for any more.
    const older = typed.search('a', 10);
    const newer = typed.search('ab', 10);
    expect(await typed.finish(older, () => false, 53)).toBeNull();
    expect(ids(await typed.finish(newer, () => false, 53))).toEqual(ids(new Searcher(index).search('ab')));
  });

  test.each([
    [['bass', 'wa'], ['bas'], true],
    [['bass'], ['bass'], true],
    [['bass', 'w'], ['bass'], true],
    [['bas'], ['bass'], false],
    [['ass'], ['bass'], false],
    [['wave'], ['bass', 'wave'], false],
    [['x'], [], false],
  ])('%j refines %j: %s', (terms, previous, expected) => {
    expect(refines(terms, previous)).toBe(expected);
  });
});

test.each([
  [0, '0 elements'],
  [1, '1 element'],
  [2, '2 elements'],
  [50000, '50,000 elements'],
])('%i counts as %j', (n, text) => {
  expect(counted(n, 'element')).toBe(text);
});
