// The page's side of the plug-in bridge. It speaks only the public page protocol of JUCE 8's
// web view (window.__JUCE__), so the same page runs under our WebKitGTK helper and under JUCE 8.
// Outside the plug-in (a plain browser without a stand-in) every call is a harmless no-op.

export type Payload = Record<string, unknown>;
export type Listener = (payload: any) => void;

export interface JuceBackend {
  emitEvent(name: string, payload: unknown): void;
  addEventListener(name: string, fn: Listener): unknown;
  removeEventListener?(token: unknown): void;
}

export interface JuceGlobal {
  backend: JuceBackend;
  initialisationData?: Record<string, unknown>;
}

const invokeEvent = '__juce__invoke';
const completeEvent = '__juce__complete';

export class NativeCallError extends Error {}

export class Bridge {
  private nextResultId = 0;
  private pending = new Map<number, { resolve: (v: unknown) => void; timer: ReturnType<typeof setTimeout> }>();
  private completionToken: unknown = undefined;

  constructor(private readonly juce: JuceGlobal | undefined) {}

  get connected(): boolean {
    return this.juce !== undefined;
  }

  emit(name: string, payload: Payload = {}): void {
    this.juce?.backend.emitEvent(name, payload);
  }

  /** Subscribes to an event from the plug-in; returns the function that unsubscribes. */
  on(name: string, fn: Listener): () => void {
    if (!this.juce) return () => {};
    const backend = this.juce.backend;
    const token = backend.addEventListener(name, fn);
    return () => backend.removeEventListener?.(token);
  }

  hasNativeFunction(name: string): boolean {
    const names = this.juce?.initialisationData?.['__juce__functions'];
    return Array.isArray(names) && names.includes(name);
  }

  /**
   * Calls a native function. A call the plug-in never completes (an older plug-in, a page
   * reload racing the answer) rejects after timeoutMs so callers can fall back.
   */
  callNative(name: string, params: unknown[] = [], timeoutMs = 2000): Promise<unknown> {
    if (!this.juce) return Promise.reject(new NativeCallError('no plug-in bridge'));
    this.listenForCompletions();
    const resultId = this.nextResultId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(resultId);
        reject(new NativeCallError(`${name} did not complete`));
      }, timeoutMs);
      this.pending.set(resultId, { resolve, timer });
      this.juce!.backend.emitEvent(invokeEvent, { name, params, resultId });
    });
  }

  private listenForCompletions(): void {
    if (this.completionToken !== undefined) return;
    this.completionToken = this.juce!.backend.addEventListener(completeEvent, (payload: any) => {
      const id = payload?.promiseId;
      const entry = typeof id === 'number' ? this.pending.get(id) : undefined;
      if (!entry) return;
      clearTimeout(entry.timer);
      this.pending.delete(id);
      entry.resolve(payload.result);
    });
  }
}

export function connectBridge(win: { __JUCE__?: JuceGlobal } = window as any): Bridge {
  const juce = win.__JUCE__;
  return new Bridge(juce && typeof juce.backend?.emitEvent === 'function' ? juce : undefined);
}
