// What the page knows of the plug-in's preview: which element it asked for, how far the loop
// has played, its waveform, the tempo the plug-in follows. The plug-in only ever tells the page
// through events, so this mirrors them and never guesses beyond a few timeouts.

import { fetchPeaks, loadSettings, toPeaks } from './api';
import type { Bridge } from './bridge';
import type { ElementEntry } from './library';
import { Store } from './store';
import { isSupportedTempo } from './tempo';

export interface PlaybackState {
  /** The element last sent with "playElement" and not stopped since, or null. */
  playingId: number | null;
  playingName: string;
  /** True once "playbackProgress" arrived: the plug-in is playing something. */
  started: boolean;
  progress: number;
  /** Waveform of the playing element, once the plug-in has it. */
  peaks: number[] | null;
  volume: number;
  /** The element whose preview could not start ("previewFailed"), until another is played. */
  failedId: number | null;
  failedName: string;
  /** Why, in the plug-in's words. */
  failure: string;
}

export interface TempoState {
  /** The tempo previews choose their render for: the last host tempo that has renders. */
  followedBpm: number;
  hostBpm: number;
  /** The host runs at a tempo without renders ("bpmMismatch"). */
  mismatch: boolean;
  /**
   * The host gives the tempo. Without one (the Standalone, a host whose play head has no
   * tempo) the producer picks the preview tempo with "setPreviewTempo".
   */
  hostTempo: boolean;
  /** A picked tempo the plug-in has not confirmed with "bpmChanged" yet. */
  pendingBpm: number | null;
}

export interface PitchState {
  /** Previews are stretched to the tempo instead of sped up ("setPitchKeeping"). */
  keepPitch: boolean;
  /** The key they are moved into, or "" for their own. */
  previewKey: string;
  /** How the playing preview is stretched ("previewStretched"), once it is. */
  stretch: { fromBpm: number; toBpm: number; semitones: number } | null;
}

/** A picked tempo and the element to play once the plug-in follows it. */
interface TempoPick {
  bpm: number;
  entry: ElementEntry | null;
  reached: boolean;
  /** A playing preview is faded out by the tempo change; its "playbackStopped" comes first. */
  awaitStop: boolean;
  timer: ReturnType<typeof setTimeout>;
}

type Clock = () => number;

/** Without progress for this long the preview has ended even if its stop event was lost. */
const silenceMs = 1200;
/** A requested preview that never starts (unreadable render) is given up after this. */
const startTimeoutMs = 5000;
/** The plug-in swaps loops in the background; peaks equal to the old loop's are retried this long. */
const peaksSettleMs = 1500;
const peaksRetryMs = 150;
/**
 * The plug-in loads every requested preview in turn, so a held arrow key would queue dozens of
 * loads. Keyboard auditions closer together than this are merged into the last one.
 */
const auditionGapMs = 250;
const auditionRestMs = 150;
/** A picked tempo the plug-in does not confirm in this time (no audio running) is given up. */
const tempoPickTimeoutMs = 2000;

export class Player {
  readonly playback: Store<PlaybackState>;
  readonly tempo: Store<TempoState>;
  readonly pitch: Store<PitchState>;
  private playRequestedAt = 0;
  private lastProgressAt = 0;
  private previousPeaks: number[] | null = null;
  private peaksInFlight = false;
  private lastPeaksRequestAt = -Infinity;
  private watchdog: ReturnType<typeof setInterval> | null = null;
  private unsubscribers: Array<() => void> = [];
  private lastAuditionAt = -Infinity;
  private pendingAudition: ReturnType<typeof setTimeout> | null = null;
  private playingEntry: ElementEntry | null = null;
  private tempoPick: TempoPick | null = null;

  constructor(
    private readonly bridge: Bridge,
    private readonly now: Clock = () => performance.now()
  ) {
    this.playback = new Store<PlaybackState>({
      playingId: null,
      playingName: '',
      started: false,
      progress: 0,
      peaks: null,
      volume: 1,
      failedId: null,
      failedName: '',
      failure: '',
    });
    this.tempo = new Store<TempoState>({ followedBpm: 120, hostBpm: 120, mismatch: false, hostTempo: true, pendingBpm: null });
    this.pitch = new Store<PitchState>({ keepPitch: false, previewKey: '', stretch: null });
    const on = (name: string, fn: (p: any) => void) => this.unsubscribers.push(bridge.on(name, fn));
    on('previewStretched', (p) => this.onPreviewStretched(p));
    on('playbackProgress', (p) => this.onProgress(p));
    on('playbackStopped', () => this.reset());
    on('bpmChanged', (p) => this.onBpmChanged(p));
    on('bpmMismatch', () => this.onBpmMismatch());
    on('previewFailed', (p) => this.onPreviewFailed(p));
  }

  /** The element last sent with "playElement" and not stopped since. */
  get playingElement(): ElementEntry | null {
    return this.playingEntry;
  }

  /**
   * The host tempo when the page loaded ("currentHostBpm"). Previews then follow it when it
   * has renders; otherwise the plug-in keeps 120 until the host reaches a tempo that has.
   */
  setInitialTempo(hostBpm: number, hostTempo = true): void {
    const supported = isSupportedTempo(hostBpm);
    this.tempo.update({ hostBpm, followedBpm: supported ? hostBpm : 120, mismatch: !supported, hostTempo });
  }

  /** The volume in force when the page loaded (the project's, not the default). */
  setInitialVolume(volume: number): void {
    this.playback.update({ volume: Math.min(1, Math.max(0, volume)) });
  }

  /**
   * Picks the preview tempo where the host gives none, then plays `entry` (or replays what was
   * playing, which the tempo change fades out) once the plug-in follows the new tempo. The
   * plug-in confirms with "bpmChanged"; with a host tempo it ignores the pick, so none is sent.
   */
  pickTempo(bpm: number, entry: ElementEntry | null = null): void {
    const t = this.tempo.get();
    if (t.hostTempo || !isSupportedTempo(bpm)) return;
    this.cancelTempoPick();
    if (bpm === t.followedBpm) {
      if (entry && this.playback.get().playingId !== entry.id) this.play(entry);
      return;
    }
    const playing = this.playback.get();
    this.tempoPick = {
      bpm,
      entry: entry ?? (playing.playingId !== null ? this.playingEntry : null),
      reached: false,
      awaitStop: playing.started,
      timer: setTimeout(() => {
        const pick = this.tempoPick;
        if (!pick) return;
        if (pick.reached) this.finishTempoPick();
        else this.cancelTempoPick();
      }, tempoPickTimeoutMs),
    };
    this.tempo.update({ pendingBpm: bpm });
    // Last: a plug-in may confirm before emit returns.
    this.bridge.emit('setPreviewTempo', { bpm });
  }

  dispose(): void {
    this.cancelTempoPick();
    this.cancelPendingAudition();
    this.unsubscribers.forEach((u) => u());
    if (this.watchdog) clearInterval(this.watchdog);
  }

  /**
   * Plays an element the selection moved to: at once when the last audition was a while ago,
   * otherwise once the selection has rested, so only where it stops is loaded.
   */
  audition(entry: ElementEntry): void {
    this.cancelPendingAudition();
    if (this.now() - this.lastAuditionAt >= auditionGapMs) {
      this.lastAuditionAt = this.now();
      this.play(entry);
      return;
    }
    this.lastAuditionAt = this.now();
    this.pendingAudition = setTimeout(() => {
      this.pendingAudition = null;
      this.lastAuditionAt = this.now();
      this.play(entry);
    }, auditionRestMs);
  }

  /** The key the plug-in moves entry from into the preview key: with Key lock only, and only
   * when the element has one (no key, no move).
   */
  keyToMove(entry: ElementEntry): string | null {
    return this.pitch.get().keepPitch ? entry.element.key : null;
  }

  play(entry: ElementEntry): void {
    this.cancelPendingAudition();
    this.cancelTempoPick();
    this.playingEntry = entry;
    const state = this.playback.get();
    const key = this.keyToMove(entry);
    this.bridge.emit('playElement', key ? { renders: entry.element.renders, key } : { renders: entry.element.renders });
    this.pitch.update({ stretch: null });
    this.previousPeaks = state.peaks ?? this.previousPeaks;
    this.playRequestedAt = this.now();
    this.lastPeaksRequestAt = -Infinity;
    this.playback.update({
      playingId: entry.id,
      playingName: entry.element.name,
      started: false,
      progress: 0,
      peaks: null,
      failedId: null,
      failedName: '',
      failure: '',
    });
    this.startWatchdog();
  }

  /**
   * Asks the plug-in to prepare the elements next to the selection, so that moving to one of
   * them plays at once. Each call replaces the last: neighbours of an old selection are dropped.
   */
  prefetch(neighbours: ElementEntry[]): void {
    // An element without renders has nothing to prepare.
    const playable = neighbours.filter((n) => Object.keys(n.element.renders ?? {}).length > 0);
    if (playable.length === 0) return;
    this.bridge.emit('prefetchElements', { elements: playable.map((n) => ({ renders: n.element.renders })) });
  }

  stop(): void {
    this.cancelPendingAudition();
    this.cancelTempoPick();
    this.bridge.emit('stopPlayback', {});
    // Nothing started yet means nothing will report a stop: clear the row now.
    if (!this.playback.get().started) this.reset();
  }

  setVolume(volume: number): void {
    const v = Math.min(1, Math.max(0, volume));
    this.bridge.emit('setVolume', { volume: v });
    this.playback.update({ volume: v });
  }

  dismissMismatch(): void {
    this.tempo.update({ mismatch: false });
  }

  /** Called by the watchdog; public so tests can drive it with their own clock. */
  checkTimeouts(): void {
    const s = this.playback.get();
    const t = this.now();
    if (s.started && t - this.lastProgressAt > silenceMs) this.reset();
    else if (!s.started && s.playingId !== null && t - this.playRequestedAt > startTimeoutMs) this.reset();
  }

  private onProgress(payload: any): void {
    const progress = typeof payload?.progress === 'number' ? Math.min(1, Math.max(0, payload.progress)) : 0;
    this.lastProgressAt = this.now();
    this.playback.update({ started: true, progress });
    this.startWatchdog();
    this.maybeFetchPeaks();
  }

  /**
   * The library was read again: ids are positions in the new index, so the playing and failed
   * rows follow their element there (`idOf` gives its new id, or null when it is gone).
   */
  followNewIndex(idOf: (oldId: number) => ElementEntry | null): void {
    const s = this.playback.get();
    const playing = s.playingId === null ? null : idOf(s.playingId);
    const failed = s.failedId === null ? null : idOf(s.failedId);
    if (this.playingEntry) this.playingEntry = playing;
    this.playback.update({ playingId: playing?.id ?? null, failedId: failed?.id ?? null });
  }

  /** The requested preview cannot start: the row says why instead of waiting for it. */
  /** The producer's pitch preferences as the plug-in keeps them (from "api/global-settings.json"). */
  setInitialPitch(keepPitch: boolean, previewKey: string): void {
    this.pitch.update({ keepPitch, previewKey });
  }

  /** Keeps previews in their pitch (and moves them into key, "" for their own) or not; a
   * playing preview is played again so the choice is heard at once.
   */
  setPitchKeeping(keepPitch: boolean, previewKey: string): void {
    this.pitch.update({ keepPitch, previewKey, stretch: null });
    this.bridge.emit('setPitchKeeping', { keepPitch, key: previewKey });
    if (keepPitch) this.tempo.update({ mismatch: false });
    const playing = this.playingEntry;
    if (playing) this.play(playing);
  }

  private onPreviewStretched(payload: any): void {
    const n = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : NaN);
    const stretch = { fromBpm: n(payload?.fromBpm), toBpm: n(payload?.toBpm), semitones: n(payload?.semitones) };
    if (Object.values(stretch).some(Number.isNaN)) return;
    this.pitch.update({ stretch });
  }

  private onPreviewFailed(payload: any): void {
    const s = this.playback.get();
    if (s.playingId === null || s.started) return;
    const message = typeof payload?.message === 'string' && payload.message ? payload.message : 'The preview could not start.';
    this.playback.update({ failedId: s.playingId, failedName: s.playingName, failure: message });
    this.reset();
  }

  private reset(): void {
    const s = this.playback.get();
    if (s.peaks) this.previousPeaks = s.peaks;
    this.playback.update({ playingId: null, playingName: '', started: false, progress: 0, peaks: null });
    this.playingEntry = null;
    if (this.watchdog) {
      clearInterval(this.watchdog);
      this.watchdog = null;
    }
    if (this.tempoPick?.awaitStop) {
      this.tempoPick.awaitStop = false;
      if (this.tempoPick.reached) this.finishTempoPick();
    }
  }

  private finishTempoPick(): void {
    const entry = this.tempoPick?.entry ?? null;
    this.cancelTempoPick();
    if (entry) this.play(entry);
  }

  private cancelTempoPick(): void {
    if (!this.tempoPick) return;
    clearTimeout(this.tempoPick.timer);
    this.tempoPick = null;
    if (this.tempo.get().pendingBpm !== null) this.tempo.update({ pendingBpm: null });
  }

  private cancelPendingAudition(): void {
    if (this.pendingAudition) clearTimeout(this.pendingAudition);
    this.pendingAudition = null;
  }

  private startWatchdog(): void {
    if (!this.watchdog) this.watchdog = setInterval(() => this.checkTimeouts(), 250);
  }

  private maybeFetchPeaks(): void {
    const s = this.playback.get();
    if (s.playingId === null || s.peaks || this.peaksInFlight) return;
    if (this.now() - this.lastPeaksRequestAt < peaksRetryMs) return;
    const forId = s.playingId;
    this.peaksInFlight = true;
    this.lastPeaksRequestAt = this.now();
    this.requestPeaks()
      .then((peaks) => {
        if (this.playback.get().playingId !== forId || peaks.length === 0) return;
        // Until the new loop is installed the plug-in still reports the old one's peaks.
        const stale = sameValues(peaks, this.previousPeaks) && this.now() - this.playRequestedAt < peaksSettleMs;
        if (!stale) this.playback.update({ peaks });
      })
      .catch(() => {})
      .finally(() => {
        this.peaksInFlight = false;
      });
  }

  private async requestPeaks(): Promise<number[]> {
    if (this.bridge.hasNativeFunction('getWaveformPeaks')) {
      try {
        return toPeaks(await this.bridge.callNative('getWaveformPeaks'));
      } catch {
        // fall through to the resource, which the plug-in answers from the same data
      }
    }
    return fetchPeaks();
  }

  private onBpmChanged(payload: any): void {
    const bpm = typeof payload?.bpm === 'number' ? Math.round(payload.bpm) : NaN;
    if (!Number.isFinite(bpm)) return;
    this.tempo.update({ followedBpm: bpm, hostBpm: bpm, mismatch: false });
    const pick = this.tempoPick;
    if (!pick || pick.bpm !== bpm) return;
    pick.reached = true;
    if (!pick.awaitStop) this.finishTempoPick();
  }

  private onBpmMismatch(): void {
    // Previews that keep their pitch play at any tempo.
    if (this.pitch.get().keepPitch) return;
    this.tempo.update({ mismatch: true });
    // The event carries no tempo; the settings resource knows the host's current one.
    loadSettings()
      .then((s) => this.tempo.update({ hostBpm: s.currentHostBpm }))
      .catch(() => {});
  }
}

function sameValues(a: readonly number[], b: readonly number[] | null): boolean {
  return b !== null && a.length === b.length && a.every((v, i) => v === b[i]);
}

/**
 * The entries the arrow keys reach next from the one at index, the likelier first: the next
 * (auditions mostly go down a list), then the previous.
 */
export function neighboursOf<T>(entries: readonly T[], index: number): T[] {
  if (index < 0 || index >= entries.length) return [];
  return [entries[index + 1], entries[index - 1]].filter((e): e is T => e !== undefined);
}
