import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { handmadeLibrary } from '../../fixtures/library';
import { Bridge } from '../../src/bridge';
import { buildIndex } from '../../src/library';
import { neighboursOf, Player } from '../../src/player';
import { fakeJuce } from './fakeJuce';

const index = buildIndex(handmadeLibrary());
const bass = index.elements[2];
const drums = index.elements[3];
const flush = () => new Promise((r) => setTimeout(r, 0));

function setup(functions = ['getWaveformPeaks']) {
  const f = fakeJuce(functions);
  let now = 0;
  const player = new Player(new Bridge(f.juce), () => now);
  const advance = (ms: number) => (now += ms);
  // Answers every pending getWaveformPeaks call with the given peaks.
  const answerPeaks = (peaks: number[]) => {
    for (const e of f.emitted.filter((e) => e.name === '__juce__invoke' && !e.payload.answered)) {
      e.payload.answered = true;
      f.send('__juce__complete', { promiseId: e.payload.resultId, result: peaks });
    }
  };
  const invokes = () => f.emitted.filter((e) => e.name === '__juce__invoke').length;
  return { f, player, advance, answerPeaks, invokes };
}

describe('player', () => {
  let fetchMock: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => vi.unstubAllGlobals());

  test('playing sends the element renders object unchanged and marks the row until progress comes', () => {
    const { f, player } = setup();
    player.play(drums);
    expect(f.emitted).toEqual([{ name: 'playElement', payload: { renders: drums.element.renders } }]);
    expect(f.emitted[0].payload.renders).toBe(drums.element.renders);
    expect(player.playback.get()).toMatchObject({ playingId: drums.id, started: false, progress: 0, peaks: null });
    f.send('playbackProgress', { progress: 0.25 });
    expect(player.playback.get()).toMatchObject({ playingId: drums.id, started: true, progress: 0.25 });
    player.dispose();
  });

  test('key lock: the choice goes to the plug-in, the playing preview plays again with its key, the stretch shows', () => {
    const { f, player } = setup();
    expect(bass.element.key).toBeTruthy();
    player.play(bass);
    expect(f.emitted.at(-1)).toEqual({ name: 'playElement', payload: { renders: bass.element.renders } });

    player.setPitchKeeping(true, 'Gsm');
    expect(f.emitted.slice(-2)).toEqual([
      { name: 'setPitchKeeping', payload: { keepPitch: true, key: 'Gsm' } },
      { name: 'playElement', payload: { renders: bass.element.renders, key: bass.element.key } },
    ]);

    f.send('previewStretched', { fromBpm: 120, toBpm: 126.5, semitones: 3 });
    expect(player.pitch.get().stretch).toEqual({ fromBpm: 120, toBpm: 126.5, semitones: 3 });
    f.send('previewStretched', { fromBpm: 'x', toBpm: 126, semitones: 0 });
    expect(player.pitch.get().stretch).toEqual({ fromBpm: 120, toBpm: 126.5, semitones: 3 });

    // Any tempo plays with key lock: no "no render for this tempo".
    f.send('bpmMismatch', {});
    expect(player.tempo.get().mismatch).toBe(false);

    player.setPitchKeeping(false, 'Gsm');
    expect(f.emitted.at(-2)).toEqual({ name: 'setPitchKeeping', payload: { keepPitch: false, key: 'Gsm' } });
    expect(player.pitch.get()).toMatchObject({ keepPitch: false, stretch: null });
    player.dispose();
  });

  test('a preview that cannot start says why on its row at once, and only for the preview asked for', () => {
    const { f, player } = setup();
    player.play(drums);
    f.send('previewFailed', { reason: 'unreadable', message: 'The render cannot be read as audio.' });
    expect(player.playback.get()).toMatchObject({
      playingId: null,
      started: false,
      failedId: drums.id,
      failedName: drums.element.name,
      failure: 'The render cannot be read as audio.',
    });

    // A failure that arrives once a preview plays is not about it.
    player.play(bass);
    expect(player.playback.get()).toMatchObject({ playingId: bass.id, failedId: null, failure: '' });
    f.send('playbackProgress', { progress: 0.1 });
    f.send('previewFailed', { reason: 'refused', message: 'x' });
    expect(player.playback.get()).toMatchObject({ playingId: bass.id, started: true, failedId: null });

    // Nothing asked for: a stray failure changes nothing; a payload without text still explains.
    player.stop();
    f.send('playbackStopped', {});
    f.send('previewFailed', {});
    expect(player.playback.get().failedId).toBeNull();
    player.play(drums);
    f.send('previewFailed', { reason: 'noRender' });
    expect(player.playback.get()).toMatchObject({ failedId: drums.id, failure: 'The preview could not start.' });
    player.dispose();
  });

  test('peaks of the previous loop are retried until the new loop is in, then shown', async () => {
    const { f, player, advance, answerPeaks, invokes } = setup();
    player.play(bass);
    f.send('playbackProgress', { progress: 0.1 });
    answerPeaks([0.1, 0.2]);
    await flush();
    expect(player.playback.get().peaks).toEqual([0.1, 0.2]);

    player.play(drums);
    f.send('playbackProgress', { progress: 0.5 });
    answerPeaks([0.1, 0.2]); // still the bass loop
    await flush();
    expect(player.playback.get().peaks).toBeNull();
    f.send('playbackProgress', { progress: 0.55 }); // too soon for another request
    expect(invokes()).toBe(2);
    advance(200);
    f.send('playbackProgress', { progress: 0.6 });
    answerPeaks([0.7, 0.8, 0.9]);
    await flush();
    expect(player.playback.get().peaks).toEqual([0.7, 0.8, 0.9]);
    player.dispose();
  });

  test('without the native function the peaks come from api/waveform-peaks', async () => {
    const { f, player } = setup([]);
    fetchMock.mockResolvedValue({ ok: true, json: async () => [0.5, null, 'x', 0.25] });
    player.play(bass);
    f.send('playbackProgress', { progress: 0.1 });
    await flush();
    await flush();
    expect(fetchMock).toHaveBeenCalledWith('api/waveform-peaks', expect.anything());
    expect(player.playback.get().peaks).toEqual([0.5, 0, 0, 0.25]);
    player.dispose();
  });

  test('stop: a playing preview waits for "playbackStopped"; one that never started clears at once', () => {
    const { f, player } = setup();
    player.play(bass);
    player.stop();
    expect(player.playback.get().playingId).toBeNull();

    player.play(drums);
    f.send('playbackProgress', { progress: 0.3 });
    player.stop();
    expect(f.emitted.filter((e) => e.name === 'stopPlayback')).toEqual([
      { name: 'stopPlayback', payload: {} },
      { name: 'stopPlayback', payload: {} },
    ]);
    expect(player.playback.get().playingId).toBe(drums.id);
    f.send('playbackStopped', undefined);
    expect(player.playback.get()).toMatchObject({ playingId: null, started: false, progress: 0, peaks: null });
    player.dispose();
  });

  test('a lost stop event or a preview that never starts does not leave the row playing', () => {
    const { f, player, advance } = setup();
    player.play(bass);
    f.send('playbackProgress', { progress: 0.3 });
    advance(1000);
    player.checkTimeouts();
    expect(player.playback.get().playingId).toBe(bass.id);
    advance(300);
    player.checkTimeouts();
    expect(player.playback.get().playingId).toBeNull();

    player.play(drums);
    advance(4000);
    player.checkTimeouts();
    expect(player.playback.get().playingId).toBe(drums.id);
    advance(1100);
    player.checkTimeouts();
    expect(player.playback.get().playingId).toBeNull();
    player.dispose();
  });

  test('tempo: start-up value, changes, and a mismatch that reads the host tempo from the settings', async () => {
    const { f, player } = setup();
    player.setInitialTempo(128);
    expect(player.tempo.get()).toMatchObject({ followedBpm: 120, hostBpm: 128, mismatch: true });
    f.send('bpmChanged', { bpm: 133 });
    expect(player.tempo.get()).toMatchObject({ followedBpm: 133, hostBpm: 133, mismatch: false });
    fetchMock.mockResolvedValue({ ok: true, json: async () => ({ onboardingCompleted: true, currentHostBpm: 100 }) });
    f.send('bpmMismatch', undefined);
    expect(player.tempo.get().mismatch).toBe(true);
    await flush();
    await flush();
    expect(player.tempo.get()).toMatchObject({ followedBpm: 133, hostBpm: 100, mismatch: true });
    player.setInitialTempo(145);
    expect(player.tempo.get()).toMatchObject({ followedBpm: 145, hostBpm: 145, mismatch: false });
    player.dispose();
  });

  test('keyboard auditions: a single move plays at once, a burst plays only where it stops', () => {
    vi.useFakeTimers();
    try {
      const { f, player, advance } = setup();
      const pad = index.elements[4];
      const step = (ms: number) => {
        advance(ms);
        vi.advanceTimersByTime(ms);
      };
      const plays = () => f.emitted.filter((e) => e.name === 'playElement').map((e) => e.payload.renders);
      player.audition(bass);
      expect(plays()).toEqual([bass.element.renders]);
      step(100);
      player.audition(drums);
      step(100);
      player.audition(pad);
      step(149);
      expect(plays()).toHaveLength(1);
      step(1);
      expect(plays()).toEqual([bass.element.renders, pad.element.renders]);

      step(300);
      player.audition(drums);
      expect(plays()).toHaveLength(3);
      step(50);
      player.audition(bass);
      player.play(pad); // a click or Enter wins over the pending audition
      step(500);
      expect(plays().slice(2)).toEqual([drums.element.renders, pad.element.renders]);
      player.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  describe('picking the preview tempo without a host tempo', () => {
    const named = (f: ReturnType<typeof fakeJuce>, name: string) => f.emitted.filter((e) => e.name === name).map((e) => e.payload);

    test('with a host tempo nothing is sent: the host decides', () => {
      const { f, player } = setup();
      player.setInitialTempo(120, true);
      player.pickTempo(133, bass);
      expect(f.emitted).toEqual([]);
      player.dispose();
    });

    test('a row tempo plays the element once the plug-in follows the picked tempo', () => {
      const { f, player } = setup();
      player.setInitialTempo(120, false);
      player.pickTempo(128, bass);
      expect(f.emitted).toEqual([]);

      player.pickTempo(133, bass);
      expect(named(f, 'setPreviewTempo')).toEqual([{ bpm: 133 }]);
      expect(named(f, 'playElement')).toEqual([]);
      expect(player.tempo.get()).toMatchObject({ followedBpm: 120, pendingBpm: 133 });
      f.send('bpmChanged', { bpm: 133 });
      expect(named(f, 'playElement')).toEqual([{ renders: bass.element.renders }]);
      expect(player.tempo.get()).toMatchObject({ followedBpm: 133, pendingBpm: null, hostTempo: false });

      // The tempo already followed: nothing to change, the element just plays.
      player.pickTempo(133, drums);
      expect(named(f, 'setPreviewTempo')).toHaveLength(1);
      expect(named(f, 'playElement')).toEqual([{ renders: bass.element.renders }, { renders: drums.element.renders }]);
      player.dispose();
    });

    test('a playing preview is played again at the new tempo after the change has faded it out', () => {
      const { f, player } = setup();
      player.setInitialTempo(120, false);
      player.play(drums);
      f.send('playbackProgress', { progress: 0.3 });
      player.pickTempo(145);
      f.send('bpmChanged', { bpm: 145 });
      expect(named(f, 'playElement')).toHaveLength(1);
      f.send('playbackStopped', undefined);
      expect(named(f, 'playElement')).toEqual([{ renders: drums.element.renders }, { renders: drums.element.renders }]);
      expect(player.playback.get()).toMatchObject({ playingId: drums.id, started: false });
      player.dispose();
    });

    test('a pick the plug-in never confirms is given up, and stop cancels the replay', () => {
      vi.useFakeTimers();
      try {
        const { f, player } = setup();
        player.setInitialTempo(120, false);
        player.pickTempo(133, bass);
        vi.advanceTimersByTime(2000);
        expect(player.tempo.get().pendingBpm).toBeNull();
        f.send('bpmChanged', { bpm: 133 });
        expect(named(f, 'playElement')).toEqual([]);

        player.pickTempo(145, bass);
        player.stop();
        f.send('bpmChanged', { bpm: 145 });
        expect(named(f, 'playElement')).toEqual([]);
        player.dispose();
      } finally {
        vi.useRealTimers();
      }
    });
  });

  test('the slider starts at the volume in force', () => {
    const { f, player } = setup();
    player.setInitialVolume(0.06);
    expect(player.playback.get().volume).toBe(0.06);
    player.setInitialVolume(3);
    expect(player.playback.get().volume).toBe(1);
    expect(f.emitted).toEqual([]);
    player.dispose();
  });

  test('volume is clamped to the parameter range', () => {
    const { f, player } = setup();
    player.setVolume(1.5);
    player.setVolume(-1);
    player.setVolume(0.42);
    expect(f.emitted.map((e) => e.payload.volume)).toEqual([1, 0, 0.42]);
    expect(player.playback.get().volume).toBe(0.42);
    player.dispose();
  });
});

describe('prefetch', () => {
  test('neighbours are the next entry, then the previous, as far as the list goes', () => {
    const list = ['a', 'b', 'c'];
    expect(neighboursOf(list, 1)).toEqual(['c', 'a']);
    expect(neighboursOf(list, 0)).toEqual(['b']);
    expect(neighboursOf(list, 2)).toEqual(['b']);
    expect(neighboursOf(['a'], 0)).toEqual([]);
    expect(neighboursOf(list, -1)).toEqual([]);
    expect(neighboursOf(list, 3)).toEqual([]);
  });

  test('sends the neighbours renders objects unchanged, and nothing for neighbours without renders', () => {
    const { f, player } = setup();
    const silent = { ...bass, element: { ...bass.element, renders: {} } };
    player.prefetch([]);
    player.prefetch([silent]);
    expect(f.emitted).toEqual([]);
    player.prefetch([drums, silent, bass]);
    expect(f.emitted).toEqual([
      { name: 'prefetchElements', payload: { elements: [{ renders: drums.element.renders }, { renders: bass.element.renders }] } },
    ]);
    expect(f.emitted[0].payload.elements[0].renders).toBe(drums.element.renders);
    player.dispose();
  });
});
