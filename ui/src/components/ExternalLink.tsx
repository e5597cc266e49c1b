// A link out of the plug-in: the embedded browser must not navigate away from the page, so the
// plug-in opens the address in the system's browser.

import type { ComponentChildren } from 'preact';
import type { Bridge } from '../bridge';

export function ExternalLink({ bridge, url, children }: { bridge: Bridge; url: string; children: ComponentChildren }) {
  const open = (e: MouseEvent) => {
    e.preventDefault();
    if (bridge.connected) bridge.emit('openUrl', { url });
    else window.open(url, '_blank', 'noopener');
  };
  return (
    <a href={url} class="external" onClick={open}>
      {children}
    </a>
  );
}
