// Key lock: previews stretched to the host's tempo instead of sped up with it, so they keep
// their pitch, and optionally moved into one key. Off, previews play exactly as before.

import type { Player } from '../player';
import { useStore } from '../store';
import { keyLabel } from '../musicalKeys';

/** The keys a producer can pick, in the library's folder spelling (shown in musical spelling). */
const keys = ['C', 'Cs', 'D', 'Eb', 'E', 'F', 'Fs', 'G', 'Ab', 'A', 'Bb', 'B'].flatMap((k) => [k, k + 'm']);

function signed(n: number): string {
  return n > 0 ? `+${n}` : `${n}`;
}

export function PitchControl({ player }: { player: Player }) {
  const pitch = useStore(player.pitch);
  const stretch = pitch.stretch;
  return (
    <span class="pitch-control" role="group" aria-label="Key lock" data-testid="pitch">
      <button
        class={'pitch-toggle' + (pitch.keepPitch ? ' on' : '')}
        aria-pressed={pitch.keepPitch}
        title={pitch.keepPitch ? 'Previews keep their pitch at any tempo' : 'Previews speed up and slow down with the tempo'}
        onClick={() => player.setPitchKeeping(!pitch.keepPitch, pitch.previewKey)}
      >
        Key lock
      </button>
      {pitch.keepPitch && (
        <select
          aria-label="Preview key"
          value={pitch.previewKey}
          onChange={(e) => player.setPitchKeeping(true, (e.target as HTMLSelectElement).value)}
        >
          <option value="">Own key</option>
          {keys.map((k) => (
            <option key={k} value={k}>
              {keyLabel(k)}
            </option>
          ))}
        </select>
      )}
      {pitch.keepPitch && stretch && (
        <span class="pitch-stretch" data-testid="stretch" title="How the playing preview is stretched">
          {stretch.fromBpm}→{Math.round(stretch.toBpm * 100) / 100} BPM{stretch.semitones !== 0 ? ` · ${signed(stretch.semitones)} st` : ''}
        </span>
      )}
    </span>
  );
}
