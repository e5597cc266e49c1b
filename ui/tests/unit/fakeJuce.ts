import type { JuceGlobal } from '../../src/bridge';

/** A fake of the plug-in side: records what the page emits, lets the test answer. */
export function fakeJuce(functions: string[] = ['getWaveformPeaks']) {
  const emitted: Array<{ name: string; payload: any }> = [];
  const listeners = new Map<string, Map<number, (p: any) => void>>();
  let id = 0;
  const juce: JuceGlobal = {
    initialisationData: { __juce__functions: functions },
    backend: {
      emitEvent: (name, payload) => emitted.push({ name, payload }),
      addEventListener: (name, fn) => {
        if (!listeners.has(name)) listeners.set(name, new Map());
        listeners.get(name)!.set(++id, fn);
        return [name, id];
      },
      removeEventListener: (token: any) => listeners.get(token[0])?.delete(token[1]),
    },
  };
  const send = (name: string, payload: unknown) => listeners.get(name)?.forEach((fn) => fn(payload));
  return { juce, emitted, send, listenerCount: (name: string) => listeners.get(name)?.size ?? 0 };
}

