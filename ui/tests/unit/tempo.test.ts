import { describe, expect, test } from 'vitest';
import { chooseRender, parseTempoKey, renderTempos } from '../../src/tempo';

describe('tempo of a renders key', () => {
  test.each([
    ['120', 120],
    ['0120', 120],
    ['  133', 133],
    ['+145', 145],
    ['-5', -5],
    ['120abc', 120],
    ['abc', 0],
    ['', 0],
    ['0', 0],
    ['\t\n90', 90],
    ['99999999999', 2147483647],
    ['-99999999999', -2147483648],
  ])('%j reads as %i', (name, tempo) => {
    expect(parseTempoKey(name)).toBe(tempo);
  });

  test('the tempos of an element are ascending and keys naming one tempo count once', () => {
    expect(renderTempos({ '145': 'c', '120': 'a', '0120': 'b', abc: 'z' })).toEqual([0, 120, 145]);
    expect(renderTempos({})).toEqual([]);
    expect(renderTempos(null)).toEqual([]);
  });
});

describe('the render the plug-in picks', () => {
  test.each([
    [[120, 133, 145], 126, 120],
    [[120, 133, 145], 127, 133],
    [[120, 133, 145], 138, 133],
    [[120, 133, 145], 139, 145],
    [[120, 133, 145, 160], 139, 133],
    [[120, 145], 133, 145],
    [[120, 140], 130, 120],
    [[90], 145, 90],
    [[150], 120, 150],
    [[120], 120, 120],
    [[120, 133, 145], 126.5, 133],
    [[], 120, 0],
  ])('renders %j at %d BPM play %i', (tempos, bpm, chosen) => {
    expect(chooseRender(tempos, bpm)).toBe(chosen);
  });
});
