// Where the plug-in looks for packs and how a pack folder must be laid out to be found.

export function LibraryHelp({ rootPath, showWhere = true }: { rootPath?: string; showWhere?: boolean }) {
  // A folder the producer chose is named as it is; the default one by where it sits.
  const isDefault = !rootPath || /[/\\]Lumbra[/\\]Library$/.test(rootPath);
  return (
    <div class="library-help">
      {showWhere &&
        (isDefault ? (
          <p>
            Lumbra reads your packs from the folder <strong>Lumbra/Library</strong> in your Music folder
            {rootPath ? (
              <>
                {' '}
                (<code class="path">{rootPath}</code>)
              </>
            ) : null}
            .
          </p>
        ) : (
          <p>
            Lumbra reads your packs from <code class="path">{rootPath}</code>.
          </p>
        ))}
      <p>
        Each pack is a folder named <code>Name_Key_BPM_Major_Minor</code>, for example <code>Midnight Drive_Am_120_1_0</code>{' '}
        (the key may be left out: <code>Midnight Drive_120_1_0</code>). Inside it:
      </p>
      <ul class="layout">
        <li>
          <code>&lt;pack&gt;_alc</code> with the Live clips (<code>.alc</code>), loose or each in its own project folder
        </li>
        <li>
          <code>&lt;pack&gt;_Render</code> with the renders, <code>&lt;clip name&gt;_&lt;BPM&gt;.ogg</code>
        </li>
        <li>
          <code>&lt;pack&gt;_Cover</code> with a <code>.jpg</code> or <code>.png</code> cover
        </li>
        <li>
          optional marker files such as <code>_Author_Night_Shift.txt</code> or <code>_Genre_Deep_House.txt</code>
        </li>
      </ul>
    </div>
  );
}
