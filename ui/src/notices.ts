// Notices the plug-in raises about the producer's setup rather than the preview. Subscribed from
// main.tsx on, like the player, so a notice sent as soon as the page has loaded is not missed.

import type { Bridge } from './bridge';
import { Store } from './store';

export interface NoticeState {
  /** The host fed this track sound, which the previews replace: shown once, until dismissed. */
  inputReplaced: 'unseen' | 'shown' | 'dismissed';
}

export class Notices {
  readonly state = new Store<NoticeState>({ inputReplaced: 'unseen' });

  constructor(bridge: Bridge) {
    bridge.on('inputReplaced', () => {
      if (this.state.get().inputReplaced === 'unseen') this.state.update({ inputReplaced: 'shown' });
    });
  }

  dismissInputReplaced(): void {
    this.state.update({ inputReplaced: 'dismissed' });
  }
}
