// The producer's starred elements. The plug-in keeps them per user in a file of their own, keyed
// by pack id and element name so they survive rescans; the page reads them once through the
// native function "getFavourites" and tells each change with the event "setFavourite".
// A plug-in without that function gets no stars rather than stars that are forgotten.

import type { Bridge } from './bridge';
import { favouriteKey, favouriteKeyOf, type ElementEntry } from './library';
import { Store } from './store';

export interface FavouritesState {
  /** False until the plug-in has answered, and for a plug-in that keeps no favourites. */
  available: boolean;
  keys: ReadonlySet<string>;
}

export class Favourites {
  readonly state = new Store<FavouritesState>({ available: false, keys: new Set() });

  constructor(private readonly bridge: Bridge) {}

  /** Asks the plug-in for the stored favourites; entries of the wrong shape are skipped. */
  async load(): Promise<void> {
    if (!this.bridge.hasNativeFunction('getFavourites')) return;
    let answer: unknown;
    try {
      answer = await this.bridge.callNative('getFavourites');
    } catch {
      return;
    }
    const keys = new Set<string>();
    for (const item of Array.isArray(answer) ? answer : []) {
      if (typeof item?.packId === 'string' && typeof item?.element === 'string') keys.add(favouriteKey(item.packId, item.element));
    }
    this.state.update({ available: true, keys });
  }

  has(entry: ElementEntry): boolean {
    return this.state.get().keys.has(favouriteKeyOf(entry));
  }

  toggle(entry: ElementEntry): void {
    if (!this.state.get().available) return;
    const favourite = !this.has(entry);
    const keys = new Set(this.state.get().keys);
    if (favourite) keys.add(favouriteKeyOf(entry));
    else keys.delete(favouriteKeyOf(entry));
    this.bridge.emit('setFavourite', { packId: entry.pack.id, element: entry.element.name, favourite });
    this.state.update({ keys });
  }

  /** The favourite elements of the library, in library order. */
  of(entries: readonly ElementEntry[]): ElementEntry[] {
    const keys = this.state.get().keys;
    return keys.size === 0 ? [] : entries.filter((e) => keys.has(favouriteKeyOf(e)));
  }
}
