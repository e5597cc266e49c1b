// The preview controls at the bottom: what plays, stop, "drag audio" for the playing loop, and
// the preview volume.

import { useRef, useState } from 'preact/hooks';
import type { Bridge } from '../bridge';
import { canDragAudio, prepareDragAudio, type DragAudioAnswer } from '../dragAudio';
import type { Player } from '../player';
import { useStore } from '../store';
import { StopIcon, VolumeIcon } from './Icons';

/** Movement (CSS pixels) after which a press on the handle becomes a drag. */
const dragThreshold = 5;

export function PlayerBar({ player, bridge }: { player: Player; bridge: Bridge }) {
  const s = useStore(player.playback);
  // Why the playing loop could not be dragged as audio; cleared by the next press or element.
  const [dragFailure, setDragFailure] = useState({ id: null as number | null, message: '' });
  const dragMessage = dragFailure.id === s.playingId ? dragFailure.message : '';
  const active = s.playingId !== null || s.started;
  const title = s.playingName
    ? s.playingName.replace(/_/g, ' ')
    : s.started
      ? 'Preview playing'
      : s.failedId !== null
        ? `${s.failedName.replace(/_/g, ' ')}: ${s.failure}`
        : 'Nothing playing';
  return (
    <footer class={'player' + (active ? ' active' : '')}>
      <button class="icon-button stop" aria-label="Stop preview" disabled={!active} onClick={() => player.stop()}>
        <StopIcon />
      </button>
      <div class="now-playing">
        {dragMessage ? (
          <span class="now-title failed" role="status" data-testid="drag-audio-failure">
            {dragMessage}
          </span>
        ) : (
          <span class="now-title" data-testid="now-playing">
            {title}
          </span>
        )}
        <span class="now-progress">
          <span style={{ width: `${(s.progress * 100).toFixed(2)}%` }} />
        </span>
      </div>
      {canDragAudio(bridge) && s.playingId !== null && (
        <DragAudioHandle
          player={player}
          bridge={bridge}
          onFailure={(message) => setDragFailure({ id: s.playingId, message })}
        />
      )}
      <label class="volume" title="Preview volume">
        <VolumeIcon size={16} />
        <input
          type="range"
          min="0"
          max="1"
          step="0.01"
          aria-label="Preview volume"
          value={s.volume}
          onInput={(e) => player.setVolume(Number((e.target as HTMLInputElement).value))}
        />
      </label>
    </footer>
  );
}

/**
 * The loop as it sounds now, dragged into the host as audio. A press asks the plug-in for the
 * file; the drag starts once the pointer has moved and the file is there. A press released
 * before that leaves the file ready for the next drag; a file that cannot be made says why.
 */
function DragAudioHandle(props: { player: Player; bridge: Bridge; onFailure: (message: string) => void }) {
  const { player, bridge, onFailure } = props;
  const [state, setState] = useState<{ phase: 'idle' | 'preparing' | 'failed'; message: string }>({
    phase: 'idle',
    message: '',
  });
  const press = useRef<{ x: number; y: number; moved: boolean; held: boolean; answer: Promise<DragAudioAnswer> } | null>(
    null
  );

  const startWhenReady = async (p: NonNullable<typeof press.current>) => {
    const answer = await p.answer;
    if (press.current !== p) return;
    if (!answer.ready) {
      press.current = null;
      setState({ phase: 'failed', message: answer.message });
      onFailure(answer.message);
      return;
    }
    setState({ phase: 'idle', message: '' });
    if (!p.held || !p.moved) return;
    press.current = null;
    // The plug-in runs the operating system's file drag; the page only says which file.
    bridge.emit('startDrag', { dragAudioPath: answer.path });
  };

  const onPointerDown = (e: PointerEvent) => {
    const entry = player.playingElement;
    if (e.button !== 0 || !entry) return;
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    const answer = prepareDragAudio(bridge, entry, player.keyToMove(entry));
    const p = { x: e.clientX, y: e.clientY, moved: false, held: true, answer };
    press.current = p;
    setState({ phase: 'preparing', message: '' });
    onFailure('');
    void startWhenReady(p);
  };
  const onPointerMove = (e: PointerEvent) => {
    const p = press.current;
    if (!p || p.moved || (e.buttons & 1) === 0) return;
    if (Math.hypot(e.clientX - p.x, e.clientY - p.y) < dragThreshold) return;
    p.moved = true;
    void startWhenReady(p);
  };
  const onPointerUp = () => {
    if (press.current) press.current.held = false;
  };

  const label =
    state.phase === 'preparing' ? 'Preparing…' : state.phase === 'failed' ? 'No audio' : 'Drag audio';
  return (
    <button
      class={'drag-audio ' + state.phase}
      title={
        state.phase === 'failed'
          ? state.message
          : 'Drag the loop as it sounds now into the host, as a WAV at the host tempo'
      }
      aria-label="Drag audio"
      data-testid="drag-audio"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onDragStart={(ev) => ev.preventDefault()}
    >
      {label}
    </button>
  );
}
