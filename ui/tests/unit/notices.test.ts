import { describe, expect, test } from 'vitest';
import { Bridge } from '../../src/bridge';
import { Notices } from '../../src/notices';
import { libraryFolderOf } from '../../src/api';
import { fakeJuce } from './fakeJuce';

describe('notices', () => {
  test('the input notice listens from the start, shows once, and stays away once dismissed', () => {
    const f = fakeJuce();
    const notices = new Notices(new Bridge(f.juce));
    expect(f.listenerCount('inputReplaced')).toBe(1);
    expect(notices.state.get().inputReplaced).toBe('unseen');

    f.send('inputReplaced', undefined);
    f.send('inputReplaced', undefined);
    expect(notices.state.get().inputReplaced).toBe('shown');

    notices.dismissInputReplaced();
    f.send('inputReplaced', undefined);
    expect(notices.state.get().inputReplaced).toBe('dismissed');
  });
});

describe('library folder', () => {
  test.each([
    [{ libraryPath: '/m/Lumbra/Library', libraryFolder: 'missing' }, { path: '/m/Lumbra/Library', state: 'missing' }],
    [{ libraryPath: '/m/L', libraryFolder: 'found' }, { path: '/m/L', state: 'found' }],
    [{ libraryPath: '/m/L', libraryFolder: 'notAFolder' }, { path: '/m/L', state: 'notAFolder' }],
    [{ libraryFolder: 'unreadable' }, { path: '', state: 'unreadable' }],
    // An older plug-in says nothing; a value the page does not know is not taken for a problem.
    [{}, { path: '', state: 'unknown' }],
    [{ libraryPath: 42, libraryFolder: 'gone?' }, { path: '', state: 'unknown' }],
  ])('%j reads as %j', (info, expected) => {
    expect(libraryFolderOf(info)).toEqual(expected);
  });
});
