// A fixed-row-height virtual list: only the rows in view (plus a few) exist in the DOM, so a
// list of 50,000 elements costs as much to show as one of fifty.

import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

export interface VirtualListHandle {
  scrollToIndex(index: number): void;
}

interface Props {
  count: number;
  rowHeight: number;
  renderRow: (index: number) => ComponentChildren;
  class?: string;
  label?: string;
  overscan?: number;
  handle?: (h: VirtualListHandle) => void;
  /** Changing it scrolls back to the top (a new list, not an update of the old one). */
  resetKey?: unknown;
}

export function VirtualList({ count, rowHeight, renderRow, class: cls, label, overscan = 6, handle, resetKey }: Props) {
  const outer = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(600);
  const frame = useRef(0);

  useLayoutEffect(() => {
    const el = outer.current!;
    setHeight(el.clientHeight || 600);
    const observer = new ResizeObserver(() => setHeight(el.clientHeight));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (outer.current) outer.current.scrollTop = 0;
    setScrollTop(0);
  }, [resetKey]);

  useEffect(() => {
    handle?.({
      scrollToIndex(index: number) {
        const el = outer.current;
        if (!el) return;
        const top = index * rowHeight;
        if (top < el.scrollTop) el.scrollTop = top;
        else if (top + rowHeight > el.scrollTop + el.clientHeight) el.scrollTop = top + rowHeight - el.clientHeight;
      },
    });
  }, [handle, rowHeight]);

  const onScroll = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      if (outer.current) setScrollTop(outer.current.scrollTop);
    });
  };

  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + height) / rowHeight) + overscan);
  const rows = [];
  for (let i = first; i < last; i++) {
    rows.push(
      <div key={i} class="vrow" style={{ top: `${i * rowHeight}px`, height: `${rowHeight}px` }}>
        {renderRow(i)}
      </div>
    );
  }

  return (
    <div ref={outer} class={'vlist ' + (cls ?? '')} onScroll={onScroll} role="list" aria-label={label}>
      <div class="vlist-inner" style={{ height: `${count * rowHeight}px` }}>
        {rows}
      </div>
    </div>
  );
}
