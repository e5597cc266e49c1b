import { describe, expect, test, vi } from 'vitest';
import { Bridge, connectBridge } from '../../src/bridge';
import { fakeJuce } from './fakeJuce';

describe('bridge', () => {
  test('events go out by name with their payload, and subscriptions can be undone', () => {
    const f = fakeJuce();
    const bridge = new Bridge(f.juce);
    bridge.emit('setVolume', { volume: 0.5 });
    bridge.emit('stopPlayback');
    expect(f.emitted).toEqual([
      { name: 'setVolume', payload: { volume: 0.5 } },
      { name: 'stopPlayback', payload: {} },
    ]);

    const seen: unknown[] = [];
    const off = bridge.on('bpmChanged', (p) => seen.push(p));
    f.send('bpmChanged', { bpm: 133 });
    off();
    f.send('bpmChanged', { bpm: 145 });
    expect(seen).toEqual([{ bpm: 133 }]);
    expect(f.listenerCount('bpmChanged')).toBe(0);
  });

  test('native functions: invoke with a result id, complete by promise id, out of order', async () => {
    const f = fakeJuce();
    const bridge = new Bridge(f.juce);
    const first = bridge.callNative('getWaveformPeaks');
    const second = bridge.callNative('getWaveformPeaks', [1, 'x']);
    const invokes = f.emitted.filter((e) => e.name === '__juce__invoke').map((e) => e.payload);
    expect(invokes).toEqual([
      { name: 'getWaveformPeaks', params: [], resultId: invokes[0].resultId },
      { name: 'getWaveformPeaks', params: [1, 'x'], resultId: invokes[1].resultId },
    ]);
    expect(invokes[0].resultId).not.toBe(invokes[1].resultId);

    f.send('__juce__complete', { promiseId: invokes[1].resultId, result: [0.5] });
    f.send('__juce__complete', { promiseId: 999, result: 'stray' });
    f.send('__juce__complete', { promiseId: invokes[0].resultId, result: [] });
    await expect(second).resolves.toEqual([0.5]);
    await expect(first).resolves.toEqual([]);
    // One completion listener serves every call.
    expect(f.listenerCount('__juce__complete')).toBe(1);
  });

  test('a native call the plug-in never completes rejects after its timeout', async () => {
    vi.useFakeTimers();
    try {
      const bridge = new Bridge(fakeJuce().juce);
      const call = bridge.callNative('getWaveformPeaks', [], 100);
      const check = expect(call).rejects.toThrow('did not complete');
      vi.advanceTimersByTime(101);
      await check;
    } finally {
      vi.useRealTimers();
    }
  });

  test('native function list comes from the initialisation data', () => {
    const bridge = new Bridge(fakeJuce(['getWaveformPeaks']).juce);
    expect(bridge.hasNativeFunction('getWaveformPeaks')).toBe(true);
    expect(bridge.hasNativeFunction('somethingElse')).toBe(false);
    expect(new Bridge({ backend: fakeJuce().juce.backend }).hasNativeFunction('getWaveformPeaks')).toBe(false);
  });

  test('without window.__JUCE__ the page still runs: events are dropped, native calls reject', async () => {
    const bridge = connectBridge({});
    expect(bridge.connected).toBe(false);
    expect(() => bridge.emit('stopPlayback')).not.toThrow();
    expect(typeof bridge.on('playbackStopped', () => {})).toBe('function');
    await expect(bridge.callNative('getWaveformPeaks')).rejects.toThrow();
    expect(connectBridge({ __JUCE__: fakeJuce().juce }).connected).toBe(true);
  });
});
