// The element rows: click to audition, drag to take the clip into the host. The playing row
// shows the loop's waveform and how far it has played.

import { useEffect, useRef } from 'preact/hooks';
import { renderTemposOf, type ElementEntry } from '../library';
import type { Player } from '../player';
import { useStore } from '../store';
import { chooseRender } from '../tempo';
import { FolderIcon, PlayIcon, StopIcon } from './Icons';
import { VirtualList, type VirtualListHandle } from './VirtualList';

export const elementRowHeight = 52;

/** Movement (CSS pixels) after which a press on a row becomes a drag instead of a click. */
const dragThreshold = 5;

interface Props {
  entries: ElementEntry[];
  selectedId: number | null;
  showPack: boolean;
  player: Player;
  onActivate: (entry: ElementEntry) => void;
  onDragOut: (entry: ElementEntry) => void;
  handle?: (h: VirtualListHandle) => void;
  resetKey?: unknown;
}

export function ElementList(props: Props) {
  const { entries, selectedId, showPack, player, onActivate, onDragOut } = props;
  const playingId = useStore(player.playback, (s) => s.playingId);
  const followedBpm = useStore(player.tempo, (s) => s.followedBpm);
  const press = useRef<{ x: number; y: number; entry: ElementEntry; dragged: boolean } | null>(null);

  const onPointerDown = (e: PointerEvent, entry: ElementEntry) => {
    if (e.button !== 0) return;
    press.current = { x: e.clientX, y: e.clientY, entry, dragged: false };
  };
  const onPointerMove = (e: PointerEvent) => {
    const p = press.current;
    if (!p || p.dragged || (e.buttons & 1) === 0) return;
    if (Math.hypot(e.clientX - p.x, e.clientY - p.y) < dragThreshold) return;
    p.dragged = true;
    // The plug-in runs the operating system's file drag; the page only says which file.
    onDragOut(p.entry);
  };
  const onClick = (entry: ElementEntry) => {
    const p = press.current;
    press.current = null;
    if (p?.dragged) return;
    onActivate(entry);
  };

  return (
    <VirtualList
      class="elements"
      label="Elements"
      count={entries.length}
      rowHeight={elementRowHeight}
      handle={props.handle}
      resetKey={props.resetKey}
      renderRow={(i) => {
        const entry = entries[i];
        const e = entry.element;
        const playing = playingId === entry.id;
        const tempos = renderTemposOf(entry);
        const chosen = chooseRender(tempos, followedBpm);
        const meta = [e.category.replace(/_/g, ' '), e.subcategory, e.key, e.bpm ? `${e.bpm} BPM` : '', e.device]
          .filter(Boolean)
          .join(' · ');
        return (
          <div
            class={'element' + (entry.id === selectedId ? ' selected' : '') + (playing ? ' playing' : '')}
            role="listitem"
            aria-selected={entry.id === selectedId}
            data-id={entry.id}
            title={e.alcPath}
            draggable={false}
            onPointerDown={(ev) => onPointerDown(ev, entry)}
            onPointerMove={onPointerMove}
            onDragStart={(ev) => ev.preventDefault()}
            onClick={() => onClick(entry)}
          >
            {playing && <PlayingBackdrop player={player} />}
            <span class="element-icon">{playing ? <StopIcon size={16} /> : <PlayIcon size={16} />}</span>
            <span class="element-text">
              <span class="element-name">{e.name.replace(/_/g, ' ')}</span>
              <span class="element-meta">
                {showPack && <span class="element-pack">{entry.pack.name}</span>}
                {meta}
              </span>
            </span>
            {e.hasProjectFolder && (
              <span class="badge project" title="Comes with its Live project folder and samples">
                <FolderIcon size={12} />
              </span>
            )}
            <span class="tempos" title="Renders (the highlighted one plays at the followed tempo)">
              {tempos.length === 0 ? (
                <span class="tempo none">no render</span>
              ) : (
                tempos.map((t) => (
                  <span key={t} class={'tempo' + (t === chosen ? ' chosen' : '')}>
                    {t}
                  </span>
                ))
              )}
            </span>
          </div>
        );
      }}
    />
  );
}

function PlayingBackdrop({ player }: { player: Player }) {
  const { progress, peaks, started } = useStore(player.playback);
  return (
    <span class={'playing-backdrop' + (started ? '' : ' loading')} aria-hidden="true">
      {peaks && <Waveform peaks={peaks} />}
      <span class="progress" style={{ width: `${(progress * 100).toFixed(2)}%` }} />
    </span>
  );
}

function Waveform({ peaks }: { peaks: number[] }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const c = canvas.current;
    const g = c?.getContext('2d');
    if (!c || !g) return;
    const ratio = window.devicePixelRatio || 1;
    c.width = Math.max(1, Math.round(c.clientWidth * ratio));
    c.height = Math.max(1, Math.round(c.clientHeight * ratio));
    g.clearRect(0, 0, c.width, c.height);
    g.fillStyle = getComputedStyle(c).color;
    const max = Math.max(...peaks.map(Math.abs), 1e-6);
    const w = c.width / peaks.length;
    peaks.forEach((p, i) => {
      const h = Math.max(1, (Math.abs(p) / max) * c.height * 0.9);
      g.fillRect(i * w + w * 0.15, (c.height - h) / 2, Math.max(1, w * 0.7), h);
    });
  }, [peaks]);
  return <canvas ref={canvas} class="waveform" data-peaks={peaks.length} />;
}
