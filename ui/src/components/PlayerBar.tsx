// The preview controls at the bottom: what plays, stop, and the preview volume.

import type { Player } from '../player';
import { useStore } from '../store';
import { StopIcon, VolumeIcon } from './Icons';

export function PlayerBar({ player }: { player: Player }) {
  const s = useStore(player.playback);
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
        <span class="now-title" data-testid="now-playing">
          {title}
        </span>
        <span class="now-progress">
          <span style={{ width: `${(s.progress * 100).toFixed(2)}%` }} />
        </span>
      </div>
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
