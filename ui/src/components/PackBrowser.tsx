// The packs of the library as a grid of covers or a compact list.

import { useState } from 'preact/hooks';
import { coverUrl } from '../api';
import { counted, type LibraryPack, type PackEntry } from '../library';
import { keyLabel } from '../musicalKeys';
import { VirtualList, type VirtualListHandle } from './VirtualList';

export type PackLayout = 'grid' | 'list';

export const gridColumns = 2;
const gridRowHeight = 236;
const listRowHeight = 76;

interface Props {
  packs: PackEntry[];
  layout: PackLayout;
  selected: number;
  onOpen: (pack: PackEntry) => void;
  handle?: (h: VirtualListHandle) => void;
}

export function packRowOf(layout: PackLayout, position: number): number {
  return layout === 'grid' ? Math.floor(position / gridColumns) : position;
}

export function PackBrowser({ packs, layout, selected, onOpen, handle }: Props) {
  const grid = layout === 'grid';
  const rowCount = grid ? Math.ceil(packs.length / gridColumns) : packs.length;
  return (
    <VirtualList
      class={'packs ' + layout}
      label="Packs"
      count={rowCount}
      rowHeight={grid ? gridRowHeight : listRowHeight}
      handle={handle}
      resetKey={layout}
      renderRow={(row) => {
        if (!grid) return <PackCard entry={packs[row]} selected={row === selected} onOpen={onOpen} />;
        const cells = [];
        for (let i = row * gridColumns; i < Math.min(packs.length, (row + 1) * gridColumns); i++)
          cells.push(<PackCard key={i} entry={packs[i]} selected={i === selected} onOpen={onOpen} />);
        return <div class="pack-row">{cells}</div>;
      }}
    />
  );
}

function PackCard({ entry, selected, onOpen }: { entry: PackEntry; selected: boolean; onOpen: (p: PackEntry) => void }) {
  const p = entry.pack;
  return (
    <button class={'pack' + (selected ? ' selected' : '')} data-pack={p.id} onClick={() => onOpen(entry)}>
      <Cover pack={p} />
      <span class="pack-text">
        <span class="pack-name">{p.name}</span>
        <span class="pack-meta">{[p.key && keyLabel(p.key), `${p.bpm} BPM`, `v${p.version}`].filter(Boolean).join(' · ')}</span>
        <span class="pack-meta">{[p.author, p.genre].filter(Boolean).join(' · ') || '\u00a0'}</span>
        <span class="pack-meta">
          <span class="pack-count">{counted(p.elementCount ?? entry.count, 'element')}</span>
          {p.checkedBy && <span class="checked"> · checked by {p.checkedBy}</span>}
        </span>
      </span>
    </button>
  );
}

export function Cover({ pack }: { pack: LibraryPack }) {
  const [failed, setFailed] = useState(false);
  if (!pack.coverPath || failed) {
    return (
      <span class="cover placeholder" style={{ '--hue': String(hue(pack.name)) }} aria-hidden="true">
        {initials(pack.name)}
      </span>
    );
  }
  return <img class="cover" src={coverUrl(pack.coverPath)} alt="" loading="lazy" decoding="async" onError={() => setFailed(true)} />;
}

function hue(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (h * 31 + text.charCodeAt(i)) >>> 0;
  return h % 360;
}

function initials(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => [...w][0]!.toUpperCase())
    .join('');
}
