import { describe, expect, test } from 'vitest';
import { buildIndex, type Library, Searcher } from '../../src/library';
import { keyLabel, keySpellings, readKey } from '../../src/musicalKeys';

describe('key spelling', () => {
  test.each([
    ['Gsm', 'G♯m'],
    ['Csm', 'C♯m'],
    ['Ab', 'A♭'],
    ['Bbm', 'B♭m'],
    ['Am', 'Am'],
    ['C', 'C'],
    // Not a key of the library's spelling: shown as it came.
    ['am', 'am'],
    ['Gsus', 'Gsus'],
    ['', ''],
  ])('%j is shown as %j', (folder, shown) => {
    expect(keyLabel(folder)).toBe(shown);
  });

  test('every spelling of a key reads as the same pitch and mode, enharmonic twins included', () => {
    const gSharpMinor = { pitch: 8, minor: true };
    for (const spelling of ['Gsm', 'G#m', 'G♯m', 'g♯m', 'A♭m', 'Abm', 'abm']) expect(readKey(spelling), spelling).toEqual(gSharpMinor);
    expect(readKey('Ab')).toEqual({ pitch: 8, minor: false });
    expect(readKey('Cb')).toEqual({ pitch: 11, minor: false });
    for (const notKey of ['H', 'G##', 'Gmaj', 'Am7', '']) expect(readKey(notKey), notKey).toBeNull();
  });

  test('the search spellings of a key cover folder, ASCII and musical forms of both twins', () => {
    expect(new Set(keySpellings('Gsm'))).toEqual(new Set(['gsm', 'g♯m', 'g#m', 'a♭m', 'abm']));
    expect(new Set(keySpellings('Db'))).toEqual(new Set(['db', 'd♭', 'c♯', 'c#', 'cs']));
    expect(keySpellings('Am')).toEqual(['am']);
    expect(keySpellings(null)).toEqual([]);
  });
});

describe('searching by key', () => {
  const keys = ['Gsm', 'Abm', 'Am', 'Asm', 'Bbm', 'Db', 'Csm', 'Fsm', 'Gbm', 'Eb', 'C'];
  const library: Library = {
    rootPath: '/lib',
    packs: [
      {
        id: 'Keys_120_1_0',
        name: 'Keys',
        key: null,
        bpm: 120,
        version: '1.0',
        author: '',
        checkedBy: '',
        genre: '',
        coverPath: '',
        // Names without the key in them: only the key field can make a hit.
        elements: keys.map((key, i) => ({
          name: `Loop ${i}`,
          category: '',
          subcategory: '',
          key,
          bpm: 0,
          device: '',
          hasProjectFolder: false,
          alcPath: '',
          renders: {},
        })),
      },
    ],
  };
  const index = buildIndex(library);
  const found = (query: string) => new Searcher(index).search(query).elements.map((e) => e.element.key).sort();

  test.each([
    [['G#m', 'G♯m', 'g#m', 'Gsm', 'A♭m', 'Abm', 'a♭m'], ['Abm', 'Gsm']],
    [['A#m', 'A♯m', 'Asm', 'B♭m', 'Bbm'], ['Asm', 'Bbm']],
    [['F#m', 'F♯m', 'Fsm', 'G♭m', 'Gbm'], ['Fsm', 'Gbm']],
    [['Am'], ['Am']],
    [['D#', 'D♯', 'E♭', 'Eb'], ['Eb']],
    // A major key is also the start of its minor's spelling: while typing "C#m" the C♯m elements stay.
    [['C#', 'C♯', 'D♭', 'Db'], ['Csm', 'Db']],
  ])('%j all find %j', (queries, expected) => {
    for (const q of queries) expect(found(q), q).toEqual(expected);
  });
});
