// A minimal observable value: lets fast-changing state (playback progress 20 times a second)
// re-render only the few components that show it, not the whole page.

import { useEffect, useReducer, useRef } from 'preact/hooks';

export class Store<T extends object> {
  private listeners = new Set<() => void>();

  constructor(private value: T) {}

  get(): T {
    return this.value;
  }

  update(patch: Partial<T>): void {
    this.value = { ...this.value, ...patch };
    for (const fn of [...this.listeners]) fn();
  }

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }
}

/**
 * The store's value, or the part `select` picks of it; the component re-renders only when that
 * part changes. `select` should be a pure function of the value.
 */
export function useStore<T extends object, S = T>(store: Store<T>, select: (value: T) => S = (v) => v as unknown as S): S {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const selected = select(store.get());
  const latest = useRef(selected);
  latest.current = selected;
  useEffect(() => {
    const check = () => {
      if (!Object.is(select(store.get()), latest.current)) rerender(0);
    };
    const unsubscribe = store.subscribe(check);
    // A change between this render and the subscription would otherwise go unseen.
    check();
    return unsubscribe;
  }, [store]);
  return selected;
}
