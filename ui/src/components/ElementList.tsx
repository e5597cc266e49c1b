// The element rows: click to audition, drag to take the clip into the host (or a render tempo
// to take that render's audio), star to keep. The
// playing row shows the loop's waveform and how far it has played. Where the producer picks the
// preview tempo (no host tempo), a row's render tempos are buttons that play that render.

import { useEffect, useRef } from 'preact/hooks';
import type { Favourites } from '../favourites';
import { favouriteKeyOf, renderTemposOf, type ElementEntry } from '../library';
import { keyLabel } from '../musicalKeys';
import type { Player } from '../player';
import { useStore } from '../store';
import { chooseRender, isSupportedTempo, renderPathFor } from '../tempo';
import { FolderIcon, PlayIcon, StarIcon, StarOutlineIcon, StopIcon } from './Icons';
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
  favourites: Favourites;
  onDragOut: (entry: ElementEntry) => void;
  /** A render tempo dragged out of a row: that render's audio file, by its path in the library. */
  onDragRender: (entry: ElementEntry, renderPath: string) => void;
  handle?: (h: VirtualListHandle) => void;
  resetKey?: unknown;
}

export function ElementList(props: Props) {
  const { entries, selectedId, showPack, player, onActivate, onDragOut, onDragRender, favourites } = props;
  const playingId = useStore(player.playback, (s) => s.playingId);
  const failedId = useStore(player.playback, (s) => s.failedId);
  const failure = useStore(player.playback, (s) => s.failure);
  const followedBpm = useStore(player.tempo, (s) => s.followedBpm);
  const tempoPickable = useStore(player.tempo, (s) => !s.hostTempo);
  const favouriteState = useStore(favourites.state);
  const press = useRef<{ x: number; y: number; entry: ElementEntry; render?: string; dragged: boolean } | null>(null);

  const onPointerDown = (e: PointerEvent, entry: ElementEntry) => {
    if (e.button !== 0) return;
    const target = e.target as HTMLElement;
    // A render tempo drags its render; the row's other buttons (the star) are theirs, never a drag.
    const chip = target.closest<HTMLElement>('[data-render]');
    if (chip) {
      press.current = { x: e.clientX, y: e.clientY, entry, render: chip.dataset.render, dragged: false };
      return;
    }
    if (target.closest('button')) return;
    press.current = { x: e.clientX, y: e.clientY, entry, dragged: false };
  };
  const onPointerMove = (e: PointerEvent) => {
    const p = press.current;
    if (!p || p.dragged || (e.buttons & 1) === 0) return;
    if (Math.hypot(e.clientX - p.x, e.clientY - p.y) < dragThreshold) return;
    p.dragged = true;
    // The plug-in runs the operating system's file drag; the page only says which file.
    if (p.render !== undefined) onDragRender(p.entry, p.render);
    else onDragOut(p.entry);
  };
  /** A press that became a drag is no click, on the row or on a tempo button. */
  const endsADrag = () => {
    const p = press.current;
    press.current = null;
    return p?.dragged === true;
  };
  const onClick = (entry: ElementEntry) => {
    if (endsADrag()) return;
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
        const favourite = favouriteState.keys.has(favouriteKeyOf(entry));
        const meta = [e.category.replace(/_/g, ' '), e.subcategory, e.key && keyLabel(e.key), e.bpm ? `${e.bpm} BPM` : '', e.device]
          .filter(Boolean)
          .join(' · ');
        return (
          <div
            class={'element' + (entry.id === selectedId ? ' selected' : '') + (playing ? ' playing' : '')}
            role="listitem"
            aria-selected={entry.id === selectedId}
            data-id={entry.id}
            title={`${entry.pack.name} · ${e.name.replace(/_/g, ' ')}`}
            draggable={false}
            onPointerDown={(ev) => onPointerDown(ev, entry)}
            onPointerMove={onPointerMove}
            onDragStart={(ev) => ev.preventDefault()}
            onClick={() => onClick(entry)}
          >
            <span class="element-icon">{playing ? <StopIcon size={16} /> : <PlayIcon size={16} />}</span>
            <span class="element-text">
              <span class="element-name">{e.name.replace(/_/g, ' ')}</span>
              {playing ? (
                <PlayingStrip player={player} />
              ) : failedId === entry.id ? (
                <span class="element-meta element-failed" role="status">
                  {failure}
                </span>
              ) : (
                <span class="element-meta">
                  {showPack && <span class="element-pack">{entry.pack.name}</span>}
                  {meta}
                </span>
              )}
            </span>
            {e.hasProjectFolder && (
              <span class="badge project" title="Comes with its Live project folder and samples">
                <FolderIcon size={12} />
              </span>
            )}
            <span class="tempos" title={tempoPickable ? undefined : 'Renders (the highlighted one plays at the host tempo)'}>
              {tempos.length === 0 ? (
                <span class="tempo none">no render</span>
              ) : (
                tempos.map((t) => {
                  const render = renderPathFor(e.renders, t);
                  // Only the render tempos the plug-in can follow are a choice.
                  return tempoPickable && isSupportedTempo(t) ? (
                    <button
                      key={t}
                      class={'tempo pick' + (t === chosen ? ' chosen' : '')}
                      title={`Play the ${t} BPM render; drag it to take its audio`}
                      data-render={render}
                      onClick={(ev) => {
                        ev.stopPropagation();
                        if (endsADrag()) return;
                        player.pickTempo(t, entry);
                      }}
                    >
                      {t}
                    </button>
                  ) : (
                    <span
                      key={t}
                      class={'tempo' + (t === chosen ? ' chosen' : '')}
                      title={render !== undefined ? `Drag the ${t} BPM render's audio` : undefined}
                      data-render={render}
                    >
                      {t}
                    </span>
                  );
                })
              )}
            </span>
            {favouriteState.available && (
              <button
                class={'star' + (favourite ? ' on' : '')}
                aria-label={favourite ? 'Remove from favourites' : 'Add to favourites'}
                aria-pressed={favourite}
                title={favourite ? 'Remove from favourites (F)' : 'Add to favourites (F)'}
                onClick={(ev) => {
                  ev.stopPropagation();
                  favourites.toggle(entry);
                }}
              >
                {favourite ? <StarIcon size={16} /> : <StarOutlineIcon size={16} />}
              </button>
            )}
          </div>
        );
      }}
    />
  );
}

/** Under the playing row's name: the loop's waveform, played part in the accent colour. */
function PlayingStrip({ player }: { player: Player }) {
  const { progress, peaks, started } = useStore(player.playback);
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const c = canvas.current;
    const g = c?.getContext('2d');
    if (!c || !g) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(c.clientWidth * ratio));
    const height = Math.max(1, Math.round(c.clientHeight * ratio));
    if (c.width !== width || c.height !== height) {
      c.width = width;
      c.height = height;
    }
    g.clearRect(0, 0, width, height);
    const style = getComputedStyle(c);
    const played = style.getPropertyValue('--played') || '#9dddf0';
    const rest = style.getPropertyValue('--rest') || '#555';
    if (!peaks || peaks.length === 0) {
      // Until the peaks arrive: a progress line.
      g.fillStyle = rest;
      g.fillRect(0, height / 2 - ratio, width, 2 * ratio);
      g.fillStyle = played;
      g.fillRect(0, height / 2 - ratio, width * progress, 2 * ratio);
      return;
    }
    const max = Math.max(...peaks.map(Math.abs), 1e-6);
    const step = width / peaks.length;
    peaks.forEach((p, i) => {
      const h = Math.max(ratio, (Math.abs(p) / max) * height);
      g.fillStyle = (i + 0.5) / peaks.length <= progress ? played : rest;
      g.fillRect(i * step, (height - h) / 2, Math.max(1, step * 0.6), h);
    });
  }, [progress, peaks]);
  return (
    <span class={'strip' + (started ? '' : ' loading')}>
      <canvas ref={canvas} class="waveform" data-peaks={peaks?.length ?? 0} data-progress={progress.toFixed(3)} aria-hidden="true" />
    </span>
  );
}
