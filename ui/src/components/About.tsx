// About: versions and host facts from api/system-info.json, useful when reporting a problem.

import { Fragment } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { loadSystemInfo, type SystemInfo } from '../api';
import { CloseIcon } from './Icons';
import { ExternalLink } from './ExternalLink';
import type { Bridge } from '../bridge';
import { counted } from '../library';

interface Props {
  bridge: Bridge;
  rootPath: string;
  packCount: number;
  elementCount: number;
  onClose: () => void;
  onShowIntroduction: () => void;
}

const labels: Array<[string, string]> = [
  ['pluginVersion', 'Plug-in version'],
  ['abletonVersion', 'Host version'],
  ['os', 'System'],
  ['cpu', 'Processor'],
  ['hostPid', 'Host process'],
  ['sessionId', 'Session'],
  ['libraryFolder', 'Library folder state'],
];

export function About({ bridge, rootPath, packCount, elementCount, onClose, onShowIntroduction }: Props) {
  const [info, setInfo] = useState<SystemInfo | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    loadSystemInfo().then(setInfo, () => setFailed(true));
  }, []);
  // The library's folder has its own line below.
  const known = new Set([...labels.map(([k]) => k), 'libraryPath']);
  const rows: Array<[string, string]> = info
    ? [
        ...labels.filter(([k]) => k in info).map(([k, label]): [string, string] => [label, String(info[k])]),
        ...Object.keys(info)
          .filter((k) => !known.has(k))
          .map((k): [string, string] => [k, String(info[k])]),
      ]
    : [];
  return (
    <div class="overlay about" role="dialog" aria-modal="true" aria-labelledby="about-title">
      <div class="sheet">
        <div class="sheet-head">
          <h1 id="about-title">Vorla Plugin Beta</h1>
          <button class="icon-button" aria-label="Close" onClick={onClose}>
            <CloseIcon />
          </button>
        </div>
        <dl class="facts">
          {rows.map(([label, value]) => (
            <Fragment key={label}>
              <dt>{label}</dt>
              <dd data-fact={label}>{value}</dd>
            </Fragment>
          ))}
          <dt>Library</dt>
          <dd>
            <code class="path">{rootPath || 'not found'}</code>
            <br />
            {counted(packCount, 'pack')}, {counted(elementCount, 'element')}
          </dd>
        </dl>
        {failed && <p class="muted">System information is not available.</p>}
        <p class="links">
          <ExternalLink bridge={bridge} url="https://www.ableton.com/en/live-manual/">
            Ableton Live manual
          </ExternalLink>
          <button class="link-button" onClick={onShowIntroduction}>
            Show the introduction again
          </button>
        </p>
      </div>
    </div>
  );
}
