// Resources the plug-in answers below the page's own root. All URLs are relative so the page
// works under any resource-provider root (juce://juce.backend/, https://juce.backend/, a dev server).

import { readLibrary, type Library } from './library';
import { metrics } from './metrics';

export interface GlobalSettings {
  onboardingCompleted: boolean;
  sidebarSide: string;
  theme: string;
  language: string;
  currentHostBpm: number;
  /** The preview volume in force (the project's parameter), 0 to 1. */
  volume: number;
  /** False when the host gives no tempo: the page then lets the producer pick one. */
  hostTempo: boolean;
  /** Previews stretched to the host's tempo, keeping their pitch. */
  keepPitch: boolean;
  /** The key such previews are moved into (any key spelling), or "" for their own. */
  previewKey: string;
}

export type SystemInfo = Record<string, unknown>;

/** The library folder the plug-in reads, and whether it found it ("unknown": it did not say). */
export interface LibraryFolder {
  path: string;
  state: 'found' | 'missing' | 'notAFolder' | 'unreadable' | 'unknown';
}

export function libraryFolderOf(info: SystemInfo): LibraryFolder {
  const states = ['found', 'missing', 'notAFolder', 'unreadable'] as const;
  const state = states.find((s) => s === info.libraryFolder) ?? 'unknown';
  return { path: typeof info.libraryPath === 'string' ? info.libraryPath : '', state };
}

export const defaultSettings: GlobalSettings = {
  onboardingCompleted: false,
  sidebarSide: 'right',
  theme: 'dark',
  language: 'en',
  currentHostBpm: 120,
  volume: 1,
  hostTempo: true,
  keepPitch: false,
  previewKey: '',
};

async function fetchJson(url: string): Promise<unknown> {
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.json();
}

export async function loadLibrary(): Promise<Library> {
  const started = performance.now();
  metrics.libraryRequestedMs ??= started;
  const response = await fetch('api/library.json', { cache: 'no-store' });
  if (!response.ok) throw new Error(`api/library.json: ${response.status}`);
  const text = await response.text();
  const received = performance.now();
  const library = readLibrary(JSON.parse(text));
  metrics.libraryTransferMs = received - started;
  metrics.libraryParseMs = performance.now() - received;
  metrics.libraryBytes = text.length;
  return library;
}

/**
 * The packs without their elements (api/library-packs.json), or null from a plug-in without
 * that route: a few hundred kilobytes where the whole library is tens of megabytes.
 */
export async function loadLibraryPacks(): Promise<Library | null> {
  const response = await fetch('api/library-packs.json', { cache: 'no-store' });
  if (!response.ok) return null;
  const text = await response.text();
  metrics.packsBytes = text.length;
  return readLibrary(JSON.parse(text));
}

export async function loadSettings(): Promise<GlobalSettings> {
  const v = (await fetchJson('api/global-settings.json')) as Record<string, unknown>;
  const text = (x: unknown, fallback: string) => (typeof x === 'string' ? x : fallback);
  return {
    onboardingCompleted: v?.onboardingCompleted === true,
    sidebarSide: text(v?.sidebarSide, defaultSettings.sidebarSide),
    theme: text(v?.theme, defaultSettings.theme),
    language: text(v?.language, defaultSettings.language),
    currentHostBpm:
      typeof v?.currentHostBpm === 'number' ? Math.round(v.currentHostBpm) : defaultSettings.currentHostBpm,
    volume: typeof v?.volume === 'number' && Number.isFinite(v.volume) ? Math.min(1, Math.max(0, v.volume)) : defaultSettings.volume,
    // Only an explicit false: a plug-in that does not say keeps the host-driven page.
    hostTempo: v?.hostTempo !== false,
    keepPitch: v?.keepPitch === true,
    previewKey: text(v?.previewKey, defaultSettings.previewKey),
  };
}

export async function loadSystemInfo(): Promise<SystemInfo> {
  const v = await fetchJson('api/system-info.json');
  return v && typeof v === 'object' ? (v as SystemInfo) : {};
}

export async function fetchPeaks(): Promise<number[]> {
  return toPeaks(await fetchJson('api/waveform-peaks'));
}

export function toPeaks(v: unknown): number[] {
  return Array.isArray(v) ? v.map((x) => (typeof x === 'number' && Number.isFinite(x) ? x : 0)) : [];
}

// The plug-in decodes "+" as a space, so "+" must travel as %2B; encodeURIComponent does that.
export const coverUrl = (path: string) => 'api/covers/' + encodeURIComponent(path);
