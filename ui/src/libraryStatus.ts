// Where the plug-in's reading of the library folder stands: scanning (with the packs found so
// far), ready (a new revision each time a new index is published) or failed (and why). The page
// reads api/library-status.json once and then follows "libraryChanged"; a plug-in without the
// route leaves the status unknown and the page reads api/library.json straight away, as before.

import type { Bridge } from './bridge';
import { Store } from './store';

export type ScanFailureReason = 'missing' | 'notAFolder' | 'unreadable';

export interface LibraryStatus {
  state: 'scanning' | 'ready' | 'failed';
  packsFound: number;
  revision: number;
  /** Only when failed: why; a reason this page does not know reads as "unreadable". */
  reason: ScanFailureReason | null;
  libraryPath: string;
}

const states = ['scanning', 'ready', 'failed'] as const;
const reasons = ['missing', 'notAFolder', 'unreadable'] as const;
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? Math.trunc(v) : 0);

/** The status the plug-in sent, or null when the payload is none (no known state). */
export function readLibraryStatus(json: unknown): LibraryStatus | null {
  if (!json || typeof json !== 'object') return null;
  const v = json as Record<string, unknown>;
  const state = states.find((s) => s === v.state);
  if (!state) return null;
  return {
    state,
    packsFound: count(v.packsFound),
    revision: count(v.revision),
    reason: state === 'failed' ? (reasons.find((r) => r === v.reason) ?? 'unreadable') : null,
    libraryPath: typeof v.libraryPath === 'string' ? v.libraryPath : '',
  };
}

export interface StatusState {
  /** False until the route answered (or failed to). */
  known: boolean;
  /** Null with `known`: the plug-in has no status route. */
  status: LibraryStatus | null;
}

export class LibraryStatusFeed {
  readonly state = new Store<StatusState>({ known: false, status: null });
  private heardEvent = false;

  constructor(
    private readonly bridge: Bridge,
    private readonly fetchStatus: () => Promise<unknown> = defaultFetch
  ) {
    // Listening before asking: a change between the answer and the listener would be lost.
    bridge.on('libraryChanged', (payload) => {
      const status = readLibraryStatus(payload);
      if (!status) return;
      this.heardEvent = true;
      this.state.update({ known: true, status });
    });
    this.fetchStatus()
      .then((json) => {
        // An event is newer than any answer that was already on its way.
        if (!this.heardEvent) this.state.update({ known: true, status: readLibraryStatus(json) });
      })
      .catch(() => {
        if (!this.heardEvent) this.state.update({ known: true, status: null });
      });
  }

  rescan(): void {
    this.bridge.emit('rescanLibrary', {});
  }
}

async function defaultFetch(): Promise<unknown> {
  const response = await fetch('api/library-status.json', { cache: 'no-store' });
  if (!response.ok) throw new Error(`api/library-status.json: ${response.status}`);
  return response.json();
}
