// "Drag audio": the plug-in writes the loop as it sounds now (the render it plays for the host
// tempo, at the host's tempo and rate, stretched and moved into the preview key with Key lock)
// to a WAV file, and the page drags that file. Writing takes a moment the first time (a stretch
// some seconds), so the page asks as soon as the handle is pressed and starts the drag once
// the plug-in answers.

import type { Bridge } from './bridge';
import type { ElementEntry } from './library';

export type DragAudioAnswer = { ready: true; path: string } | { ready: false; reason: string; message: string };

/** Writing a long loop on a busy machine takes a few seconds; an answer later than this is lost. */
const prepareTimeoutMs = 30000;

export function canDragAudio(bridge: Bridge): boolean {
  return bridge.hasNativeFunction('prepareDragAudio');
}

/** The clip name the host shows: pack and element. The plug-in adds the tempo. */
export function dragAudioName(entry: ElementEntry): string {
  return `${entry.pack.name} - ${entry.element.name}`.replace(/_/g, ' ');
}

/** key: the element's key when Key lock moves it into the preview key, as "playElement" sends it. */
export async function prepareDragAudio(bridge: Bridge, entry: ElementEntry, key: string | null): Promise<DragAudioAnswer> {
  try {
    const request = { renders: entry.element.renders, name: dragAudioName(entry) };
    const answer: any = await bridge.callNative('prepareDragAudio', [key ? { ...request, key } : request], prepareTimeoutMs);
    if (answer?.ready === true && typeof answer.path === 'string') return { ready: true, path: answer.path };
    return {
      ready: false,
      reason: typeof answer?.reason === 'string' ? answer.reason : 'unknown',
      message: typeof answer?.message === 'string' && answer.message ? answer.message : 'The audio could not be prepared.',
    };
  } catch {
    return { ready: false, reason: 'noAnswer', message: 'The plug-in did not prepare the audio in time.' };
  }
}
