import { expect, test } from 'vitest';
import { virtualKeyCode } from '../../src/keys';

test.each([
  [{ code: 'Space', key: ' ' }, 32],
  [{ code: 'KeyA', key: 'a' }, 65],
  [{ code: 'KeyZ', key: 'Z' }, 90],
  [{ code: 'Digit0', key: '0' }, 48],
  [{ code: 'Numpad7', key: '7' }, 103],
  [{ code: 'F1', key: 'F1' }, 112],
  [{ code: 'F12', key: 'F12' }, 123],
  [{ code: 'ArrowLeft', key: 'ArrowLeft' }, 37],
  [{ code: 'Delete', key: 'Delete' }, 46],
  [{ code: 'ShiftLeft', key: 'Shift' }, 16],
  [{ code: 'Slash', key: '/' }, 191],
  [{ code: '', key: 'q' }, 81],
  [{ code: '', key: ' ' }, 32],
  [{ code: 'Unidentified', key: 'Dead' }, 0],
  [{ code: 'F25', key: 'F25' }, 0],
])('%j is virtual key %i', (event, vk) => {
  expect(virtualKeyCode(event)).toBe(vk);
});
