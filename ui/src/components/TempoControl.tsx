// The tempo previews follow. With a host tempo it is a plain label: the host decides. Without
// one (the Standalone) it is the producer's choice of the three render tempos.

import type { Player } from '../player';
import { useStore } from '../store';
import { supportedTempos } from '../tempo';

export function TempoControl({ player }: { player: Player }) {
  const tempo = useStore(player.tempo);
  if (tempo.hostTempo) {
    return (
      <span class={'tempo-label' + (tempo.mismatch ? ' warn' : '')} title="Previews follow the host's tempo" data-testid="tempo">
        {tempo.followedBpm} BPM
      </span>
    );
  }
  return (
    <span class="tempo-picker" role="group" aria-label="Preview tempo" data-testid="tempo">
      {supportedTempos.map((bpm) => (
        <button
          key={bpm}
          class={'tempo-option' + (bpm === tempo.followedBpm ? ' current' : '') + (bpm === tempo.pendingBpm ? ' pending' : '')}
          aria-pressed={bpm === tempo.followedBpm}
          title={`Preview at ${bpm} BPM`}
          onClick={() => player.pickTempo(bpm)}
        >
          {bpm}
        </button>
      ))}
    </span>
  );
}
