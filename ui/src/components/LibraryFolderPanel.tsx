// What the page shows instead of packs: a library folder that is not there (or cannot be read)
// is told apart from one that holds no packs yet, and the producer may choose another folder.

import type { LibraryFolder } from '../api';
import { LibraryHelp } from './LibraryHelp';

const problems: Record<string, string> = {
  missing: 'was not found',
  notAFolder: 'is a file, not a folder',
  unreadable: 'cannot be read',
};

export function LibraryFolderPanel({
  rootPath,
  folder,
  onChoose,
  choosing = false,
  onRescan,
}: {
  rootPath: string;
  folder: LibraryFolder;
  onChoose?: () => void;
  /** The plug-in's folder dialog is open. */
  choosing?: boolean;
  /** Asks the plug-in to read the folder again (a disk that was not mounted yet, say). */
  onRescan?: () => void;
}) {
  const path = folder.path || rootPath;
  const problem = problems[folder.state];
  if (problem)
    return (
      <div class="empty" data-testid="missing-library">
        <h2>Your library folder {problem}</h2>
        <p>
          Lumbra looked for your packs in <code class="path">{path}</code>.
        </p>
        <p>Create it, or choose the folder that holds your pack folders.</p>
        <div class="actions">
          {onChoose && (
            <button class="primary" onClick={onChoose} disabled={choosing}>
              Choose a folder…
            </button>
          )}
          {onRescan && (
            <button class="secondary" onClick={onRescan}>
              Look again
            </button>
          )}
        </div>
        <LibraryHelp showWhere={false} />
      </div>
    );

  return (
    <div class="empty" data-testid="empty-library">
      <h2>No packs yet</h2>
      <LibraryHelp rootPath={path} />
      {onChoose && (
        <button class="secondary" onClick={onChoose} disabled={choosing}>
          Choose another folder…
        </button>
      )}
    </div>
  );
}
