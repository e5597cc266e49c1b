// The library page: packs, a pack's elements, search over everything, previews and the
// keyboard. State the plug-in owns (playback, tempo) lives in the Player; the rest is here.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import {
  defaultSettings,
  libraryFolderOf,
  loadLibrary,
  loadLibraryPacks,
  loadElementPages,
  loadSettings,
  loadSystemInfo,
  type GlobalSettings,
  type LibraryFolder,
} from './api';
import type { Bridge } from './bridge';
import { About } from './components/About';
import { ElementList } from './components/ElementList';
import { FilterBar } from './components/FilterBar';
import { BackIcon, CloseIcon, GridIcon, InfoIcon, LibraryIcon, ListIcon, RescanIcon, SearchIcon, StarIcon, WarningIcon } from './components/Icons';
import { LibraryFolderPanel } from './components/LibraryFolderPanel';
import { Onboarding } from './components/Onboarding';
import { Cover, gridColumns, PackBrowser, packRowOf, type PackLayout } from './components/PackBrowser';
import { PlayerBar } from './components/PlayerBar';
import { PitchControl } from './components/PitchControl';
import { TempoControl } from './components/TempoControl';
import { Favourites } from './favourites';
import type { VirtualListHandle } from './components/VirtualList';
import { virtualKeyCode } from './keys';
import {
  applyFilter,
  buildIndex,
  counted,
  filterOptions,
  matchesAll,
  noFilter,
  packElements,
  prepareSearch,
  queryTerms,
  sameElementIn,
  samePackIn,
  searchText,
  Searcher,
  type ElementEntry,
  type SearchResult,
  type ElementFilter,
  type LibraryIndex,
  type PackEntry,
} from './library';
import { hasElements, type ArrivingElements } from './elementPages';
import { metrics } from './metrics';
import { keyLabel } from './musicalKeys';
import type { LibraryStatusFeed } from './libraryStatus';
import type { Notices } from './notices';
import { neighboursOf, type Player } from './player';
import { useStore } from './store';

type View = { kind: 'library' } | { kind: 'pack'; pack: number } | { kind: 'favourites' };

/** Hits painted before the rest of a search over the whole library is found: a few screens. */
const firstScreenfulOfHits = 100;
type Overlay = 'about' | 'onboarding' | null;

interface Loaded {
  index: LibraryIndex;
  searcher: Searcher;
  /** False while only the packs are known: their elements are on their way. */
  complete: boolean;
  /** The packs whose elements are here, while the rest arrive in pages. */
  packsWithElements: number;
}

export function App({
  bridge,
  player,
  notices,
  libraryStatus,
}: {
  bridge: Bridge;
  player: Player;
  notices: Notices;
  libraryStatus: LibraryStatusFeed;
}) {
  const [settings, setSettings] = useState<GlobalSettings | null>(null);
  const [library, setLibrary] = useState<Loaded | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [view, setView] = useState<View>({ kind: 'library' });
  const [layout, setLayout] = useState<PackLayout>('grid');
  const [query, setQuery] = useState('');
  const [filter, setFilter] = useState<ElementFilter>(noFilter);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [selectedPack, setSelectedPack] = useState(-1);
  const [overlay, setOverlay] = useState<Overlay>(null);
  const [folder, setFolder] = useState<LibraryFolder>({ path: '', state: 'unknown' });
  const { inputReplaced } = useStore(notices.state);
  const statusState = useStore(libraryStatus.state);
  const status = statusState.status;
  const tempo = useStore(player.tempo);
  const pitch = useStore(player.pitch);
  const favourites = useMemo(() => new Favourites(bridge), [bridge]);
  const favouriteState = useStore(favourites.state);
  const searchInput = useRef<HTMLInputElement>(null);
  const elementList = useRef<VirtualListHandle | null>(null);
  const packList = useRef<VirtualListHandle | null>(null);

  const loadFolder = () =>
    loadSystemInfo()
      .then((info) => setFolder(libraryFolderOf(info)))
      .catch(() => setFolder({ path: '', state: 'unknown' }));

  const shown = useRef<LibraryIndex | null>(null);
  const shownComplete = useRef(false);
  // Waiting for the library just shown to be painted. They are told by the same frames that
  // record its first paint: frames asked for when it was set may come before React commits it.
  const paintWaiters = useRef<(() => void)[]>([]);
  const afterLibraryPainted = () =>
    new Promise<void>((done) => {
      // A hidden page paints no frames: never later than a second.
      const limit = setTimeout(done, 1000);
      paintWaiters.current.push(() => {
        clearTimeout(limit);
        // Then a moment to spare, so what follows does not crowd the frames after the paint.
        if ('requestIdleCallback' in window) requestIdleCallback(() => done(), { timeout: 200 });
        else setTimeout(done, 0);
      });
    });
  const show = (index: LibraryIndex, complete: boolean, packsWithElements = complete ? index.packs.length : 0) => {
    if (shown.current) keepPlace(shown.current, index);
    shown.current = index;
    shownComplete.current = complete;
    setLibrary({ index, searcher: new Searcher(index), complete, packsWithElements });
  };
  // Only the latest reading is shown: an older one that answers late would bring back the past.
  const latestLoad = useRef(0);
  // Readings started again in a row because the library changed under them; past a few, the
  // whole document is read instead, as it always answers for one index.
  const restarts = useRef(0);
  const load = () => {
    const reading = ++latestLoad.current;
    const isLatest = () => reading === latestLoad.current;
    setLoadError(null);
    // The packs come first: a big library's elements take seconds to arrive and parse, its
    // packs alone a few milliseconds. With nothing on screen yet they are shown at once; a
    // library already shown whole stays until the whole new one is here, one still arriving is
    // followed by the new one's pages as they come. The elements follow in pages once the pack
    // names are painted, so they never hold up that paint.
    const fresh = !shown.current;
    const partial = fresh || !shownComplete.current;
    const whole = () =>
      loadLibrary().then((lib) => {
        if (!isLatest()) return;
        const fetched = performance.now();
        const index = buildIndex(lib);
        metrics.indexMs = performance.now() - fetched;
        metrics.elementCount = index.elements.length;
        restarts.current = 0;
        show(index, true);
      });
    loadLibraryPacks()
      .catch(() => null)
      .then(async (packs) => {
        if (!isLatest()) return;
        if (!packs || restarts.current > 3) return whole();
        const base = buildIndex(packs);
        if (fresh) {
          show(base, false);
          await afterLibraryPainted();
          if (!isLatest()) return;
        }
        // What has arrived is shown a few times a second, not per page: each showing searches
        // again. The last pages before a pause are shown when the interval ends.
        let shownAt = -partialShowInterval;
        let waiting = false;
        const showArrived = (arriving: ArrivingElements) => {
          waiting = false;
          if (!isLatest() || arriving.complete) return;
          metrics.firstElementsMs ??= performance.now();
          show(arriving.index(), false, arriving.packsArrived);
          shownAt = performance.now();
        };
        const known = requestedRevision.current;
        const outcome = await loadElementPages(packs.packs, base, known !== null && known >= 0 ? known : null, isLatest, (arriving) => {
          if (!partial || arriving.complete || waiting) return;
          waiting = true;
          setTimeout(() => showArrived(arriving), Math.max(0, partialShowInterval - (performance.now() - shownAt)));
        });
        if (outcome.kind === 'abandoned' || !isLatest()) return;
        if (outcome.kind === 'missing') return whole();
        if (outcome.kind === 'changed') {
          restarts.current++;
          // Read again for the revision the plug-in has now; its "libraryChanged" then asks for nothing more.
          if (requestedRevision.current !== null && requestedRevision.current >= 0) requestedRevision.current = outcome.revision;
          return load();
        }
        restarts.current = 0;
        metrics.elementCount = outcome.index.elements.length;
        show(outcome.index, true);
      })
      .catch((e) => isLatest() && setLoadError(String(e?.message ?? e)));
  };

  // A library read again (a rescan, a change on disk) keeps the producer where they were: the
  // open pack, the selection and the playing row follow their pack and element by id and name.
  const keepPlace = (old: LibraryIndex, next: LibraryIndex) => {
    const s = current.current;
    const moved = (id: number | null) => (id === null || !old.elements[id] ? null : sameElementIn(next, old.elements[id]));
    if (s.view.kind === 'pack') {
      const pack = old.packs[s.view.pack] && samePackIn(next, old.packs[s.view.pack].pack.id);
      setView(pack ? { kind: 'pack', pack: pack.index } : { kind: 'library' });
    }
    const selectedPackNow = old.packs[s.selectedPack] && samePackIn(next, old.packs[s.selectedPack].pack.id);
    setSelectedPack(selectedPackNow ? selectedPackNow.index : -1);
    setSelectedId(moved(s.selectedId)?.id ?? null);
    player.followNewIndex(moved);
  };

  // The revision last asked for: a new one published while the page is open is read again.
  const requestedRevision = useRef<number | null>(null);
  useEffect(() => {
    if (!statusState.known) return;
    if (!status) {
      // A plug-in that tells no status answers api/library.json whenever it is asked.
      if (requestedRevision.current === null) {
        requestedRevision.current = -1;
        load();
      }
      return;
    }
    // A published index is read at once, even while a rescan runs (the index kept from the last
    // session is published before its rescan confirms it); a rescan that changes it publishes
    // another revision.
    const published = status.state === 'ready' || (status.state === 'scanning' && status.revision > 0);
    if (published && status.revision !== requestedRevision.current) {
      requestedRevision.current = status.revision;
      load();
    }
  }, [statusState]);

  useEffect(() => {
    loadSettings()
      .catch(() => defaultSettings)
      .then((s) => {
        setSettings(s);
        player.setInitialPitch(s.keepPitch, s.previewKey);
        player.setInitialTempo(s.currentHostBpm, s.hostTempo);
        player.setInitialVolume(s.volume);
        if (!s.onboardingCompleted) setOverlay('onboarding');
      });
    loadFolder();
    favourites.load();
  }, []);

  // One dialog at a time: the button waits while the plug-in's dialog is open.
  const [choosingFolder, setChoosingFolder] = useState(false);
  const chooseFolder = () => {
    if (choosingFolder) return;
    setChoosingFolder(true);
    bridge
      // The producer takes their time in the dialog: the answer comes when it closes.
      .callNative('chooseLibraryFolder', [], 60 * 60 * 1000)
      .then((answer) => {
        if ((answer as { chosen?: unknown } | null)?.chosen !== true) return;
        setLibrary(null);
        shown.current = null;
        latestLoad.current++;
        setView({ kind: 'library' });
        // With a status the new folder's index arrives as a new revision; without one, ask now.
        if (!libraryStatus.state.get().status) load();
      })
      .catch(() => {})
      .finally(() => {
        setChoosingFolder(false);
        loadFolder();
      });
  };
  const canChooseFolder = bridge.hasNativeFunction('chooseLibraryFolder');

  // The element list waits, laid out but hidden, under the pack grid: the first key of a search
  // then only fills rows that exist, as every later key does, instead of building and laying
  // out the list and its filters (most of that key's time, and at a small library's first search
  // also the first run of that code). It is made once the library is painted, so it never holds
  // up the pack names.
  const [standbyOf, setStandbyOf] = useState<LibraryIndex | null>(null);
  useEffect(() => {
    if (!library) return;
    // Two frames: the first runs before the browser paints the committed list.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        metrics.firstPacksMs ??= performance.now();
        for (const painted of paintWaiters.current.splice(0)) painted();
        if (!library.complete) return;
        metrics.firstRenderMs ??= performance.now();
        setStandbyOf(library.index);
        prepareSearch(library.index).then(() => (metrics.searchReadyMs ??= performance.now()));
      })
    );
  }, [library]);

  const theme = settings?.theme === 'light' ? 'light' : 'dark';
  const side = settings?.sidebarSide === 'left' ? 'left' : 'right';
  useEffect(() => {
    document.documentElement.dataset.theme = theme;
  }, [theme]);
  // The texts are English only; the language code still tells assistive tools and hyphenation.
  useEffect(() => {
    if (settings?.language) document.documentElement.lang = settings.language;
  }, [settings?.language]);

  const index = library?.index;
  const pack: PackEntry | null = index && view.kind === 'pack' ? index.packs[view.pack] ?? null : null;

  // A query that scans the whole library paints its first screenful of hits at once; the rest
  // are found between frames and replace it, the selection and scroll position kept.
  const firstHits = useMemo(() => {
    if (!library || view.kind !== 'library' || queryTerms(query).length === 0) return null;
    const t0 = performance.now();
    const result = library.searcher.search(query, firstScreenfulOfHits);
    metrics.lastSearchMs = performance.now() - t0;
    return result;
  }, [library, view, query]);
  const [allHits, setAllHits] = useState<{ of: SearchResult; result: SearchResult } | null>(null);
  useEffect(() => {
    if (!library || !firstHits || firstHits.complete) return;
    let cancelled = false;
    library.searcher.finish(firstHits, () => cancelled).then((result) => {
      if (cancelled || !result) return;
      metrics.lastSearchCompleteMs = performance.now();
      setAllHits({ of: firstHits, result });
    });
    return () => {
      cancelled = true;
    };
  }, [library, firstHits]);
  const search = firstHits && allHits?.of === firstHits ? allHits.result : firstHits;

  const baseEntries: ElementEntry[] | null = useMemo(() => {
    if (!index) return null;
    if (pack) {
      const all = packElements(index, pack);
      const terms = queryTerms(query);
      return terms.length ? all.filter((e) => matchesAll(searchText(e), terms)) : all;
    }
    if (view.kind === 'favourites') {
      const all = favourites.of(index.elements);
      const terms = queryTerms(query);
      return terms.length ? all.filter((e) => matchesAll(searchText(e), terms)) : all;
    }
    return search ? search.elements : null;
  }, [index, pack, search, query, view, favouriteState]);

  const entries = useMemo(() => (baseEntries ? applyFilter(baseEntries, filter) : null), [baseEntries, filter]);
  const options = useMemo(() => (baseEntries ? filterOptions(baseEntries) : null), [baseEntries]);
  // What the waiting list holds: any first screenful does, the first key replaces it.
  const standby = useMemo(() => {
    if (!index || standbyOf !== index || index.elements.length === 0) return null;
    const waiting = index.elements.slice(0, firstScreenfulOfHits);
    return { entries: waiting, options: filterOptions(waiting) };
  }, [index, standbyOf]);
  const packs = search ? search.packs : index?.packs ?? [];

  const openPack = (p: PackEntry) => {
    setView({ kind: 'pack', pack: p.index });
    setSelectedPack(p.index);
    setQuery('');
    setFilter(noFilter);
    setSelectedId(null);
  };
  const goHome = () => {
    setView({ kind: 'library' });
    setQuery('');
    setFilter(noFilter);
    setSelectedId(null);
  };
  const showFavourites = () => {
    setView({ kind: 'favourites' });
    setQuery('');
    setFilter(noFilter);
    setSelectedId(null);
  };
  const activate = (entry: ElementEntry) => {
    setSelectedId(entry.id);
    if (player.playback.get().playingId === entry.id) player.stop();
    else player.play(entry);
  };

  // The plug-in prepares what the arrow keys reach next while the producer listens, and the
  // selection itself too: after a tempo change it is auditioned again, from another render.
  useEffect(() => {
    if (!entries || selectedId === null) return;
    const at = entries.findIndex((e) => e.id === selectedId);
    if (at >= 0) player.prefetch([entries[at], ...neighboursOf(entries, at)]);
  }, [entries, selectedId, tempo.followedBpm, player]);

  // The keyboard handler is installed once; it reads the current state through this ref.
  const current = useRef({ entries, packs, selectedId, selectedPack, overlay, layout, view, query });
  current.current = { entries, packs, selectedId, selectedPack, overlay, layout, view, query };

  useEffect(() => {
    const forwarded = new Map<string, number>();

    /** Up and down move by a row: one element, or a row of covers in the pack grid. */
    const move = (delta: number, byRow = true) => {
      const s = current.current;
      if (s.entries) {
        if (s.entries.length === 0) return;
        const at = s.entries.findIndex((e) => e.id === s.selectedId);
        const next = at < 0 ? (delta > 0 ? 0 : s.entries.length - 1) : Math.min(s.entries.length - 1, Math.max(0, at + delta));
        if (next === at) return;
        const entry = s.entries[next];
        setSelectedId(entry.id);
        player.audition(entry);
        elementList.current?.scrollToIndex(next);
      } else if (s.packs.length > 0) {
        const at = s.packs.findIndex((p) => p.index === s.selectedPack);
        const step = byRow && s.layout === 'grid' ? delta * gridColumns : delta;
        // A row move past the last full row lands on the last pack, never outside the grid.
        const next = at < 0 ? 0 : Math.min(s.packs.length - 1, Math.max(0, at + step < 0 ? at : at + step));
        setSelectedPack(s.packs[next].index);
        packList.current?.scrollToIndex(packRowOf(s.layout, next));
      }
    };

    const enter = () => {
      const s = current.current;
      if (s.entries) {
        const entry = s.entries.find((e) => e.id === s.selectedId);
        if (entry) player.play(entry);
      } else {
        const p = s.packs.find((p) => p.index === s.selectedPack);
        if (p) openPack(p);
      }
    };

    const onKeyDown = (e: KeyboardEvent) => {
      const s = current.current;
      const target = e.target as HTMLElement | null;
      if (target === searchInput.current) {
        if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
          e.preventDefault();
          searchInput.current!.blur();
          move(e.key === 'ArrowDown' ? 1 : -1);
        } else if (e.key === 'Escape') {
          if (s.query) setQuery('');
          else searchInput.current!.blur();
        }
        return;
      }
      if (isTextEntry(target)) return;
      if (s.overlay) {
        if (e.key === 'Escape' && s.overlay === 'about') setOverlay(null);
        return;
      }
      // A control reached with Tab keeps its own Enter and Space.
      if ((e.key === 'Enter' || e.key === ' ') && isControl(target)) return;
      switch (e.key) {
        case 'ArrowDown':
        case 'ArrowUp':
          e.preventDefault();
          move(e.key === 'ArrowDown' ? 1 : -1);
          return;
        case 'ArrowLeft':
        case 'ArrowRight':
          // Columns exist only in the pack grid; elsewhere these keys belong to the host.
          if (!s.entries && s.layout === 'grid' && s.packs.length > 0) {
            e.preventDefault();
            move(e.key === 'ArrowRight' ? 1 : -1, false);
            return;
          }
          break;
        case 'f':
        case 'F':
          if (s.entries && !e.ctrlKey && !e.metaKey && !e.altKey) {
            const entry = s.entries.find((x) => x.id === s.selectedId);
            if (entry && favourites.state.get().available) {
              e.preventDefault();
              favourites.toggle(entry);
              return;
            }
          }
          break;
        case 'Enter':
          e.preventDefault();
          enter();
          return;
        case 'Escape':
          e.preventDefault();
          player.stop();
          return;
      }
      const key = virtualKeyCode(e);
      if (key === 0) return;
      bridge.emit('forwardKeyDown', { key });
      forwarded.set(e.code || e.key, key);
      // Keep Space and the navigation keys from also scrolling the page.
      if (key === 32 || (key >= 33 && key <= 40)) e.preventDefault();
    };

    const onKeyUp = (e: KeyboardEvent) => {
      const key = forwarded.get(e.code || e.key);
      if (key === undefined) return;
      forwarded.delete(e.code || e.key);
      bridge.emit('forwardKeyUp', { key });
      if (key === 32) e.preventDefault();
    };

    // Keys held when the page loses focus would otherwise stay down in the host.
    const onBlur = () => {
      for (const key of forwarded.values()) bridge.emit('forwardKeyUp', { key });
      forwarded.clear();
    };

    // A control clicked with the mouse would keep the focus and swallow the next Space, which
    // belongs to the host's transport. Capture phase: the click's own re-render may already
    // have replaced the clicked node by the time the event bubbles up.
    const onClick = (e: MouseEvent) => {
      const control = (e.target as HTMLElement | null)?.closest?.('button, input[type=range]') as HTMLElement | null;
      if (control && e.detail > 0) control.blur();
    };

    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('keyup', onKeyUp);
    document.addEventListener('click', onClick, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('blur', onBlur);
      document.removeEventListener('keydown', onKeyDown);
      document.removeEventListener('keyup', onKeyUp);
      document.removeEventListener('click', onClick, true);
    };
  }, []);

  const elementCount = index?.elements.length ?? 0;

  let content;
  if (status?.state === 'failed') {
    content = (
      <LibraryFolderPanel
        rootPath={status.libraryPath}
        folder={{ path: status.libraryPath, state: status.reason ?? 'unreadable' }}
        onChoose={canChooseFolder ? chooseFolder : undefined}
        choosing={choosingFolder}
        onRescan={() => libraryStatus.rescan()}
      />
    );
  } else if (loadError) {
    content = (
      <div class="empty">
        <h2>The library could not be read</h2>
        <p class="muted">{loadError}</p>
        <button class="primary" onClick={load}>
          Try again
        </button>
      </div>
    );
  } else if (!index) {
    content = (
      <div class="empty loading" role="status" data-testid="reading-library">
        Reading your library…
        {status?.state === 'scanning' && <span class="scan-progress">{counted(status.packsFound, 'pack')} found</span>}
      </div>
    );
  } else if (
    !library.complete &&
    (pack ? !hasElements(pack.pack) : index.elements.length === 0 && (view.kind !== 'library' || queryTerms(query).length > 0))
  ) {
    content = (
      <>
        {pack && <PackHeader entry={pack} />}
        <div class="empty loading" role="status" data-testid="reading-elements">
          Reading the elements…
        </div>
      </>
    );
  } else if (index.packs.length === 0) {
    content = (
      <LibraryFolderPanel
        rootPath={index.rootPath}
        folder={folder}
        onChoose={canChooseFolder ? chooseFolder : undefined}
        choosing={choosingFolder}
      />
    );
  } else if (entries && options && baseEntries) {
    // The same slots as the pack grid with the waiting list, so that list is the one shown.
    content = (
      <>
        {null}
        <div class="element-view">
          {pack && <PackHeader entry={pack} />}
          {search && search.packs.length > 0 && (
            <div class="pack-hits" aria-label="Matching packs">
              {search.packs.slice(0, 24).map((p) => (
                <button key={p.index} class="chip" onClick={() => openPack(p)}>
                  {p.pack.name}
                </button>
              ))}
              {search.packs.length > 24 && <span class="chip more">+{search.packs.length - 24}</span>}
            </div>
          )}
          {view.kind === 'favourites' && <h2 class="view-title">Favourites</h2>}
          <FilterBar
            options={options}
            filter={filter}
            onChange={setFilter}
            shown={entries.length}
            total={baseEntries.length}
            more={search !== null && !search.complete}
          />
          {!library.complete && !pack && (
            <div class="reading-more scan-progress" role="status" data-testid="reading-more-elements">
              {`Searching ${counted(library.packsWithElements, 'pack')} of ${index.packs.length.toLocaleString('en')}; reading the rest…`}
            </div>
          )}
          {entries.length === 0 ? (
            <div class="empty small">
              {view.kind === 'favourites' && baseEntries.length === 0
                ? query
                  ? `No favourite matches “${query}”.`
                  : 'No favourites yet: star an element with ☆ or press F on the selected one.'
                : pack && pack.count === 0
                ? `This pack has no clips: its folder ${pack.pack.id}_alc is missing or empty.`
                : baseEntries.length > 0
                  ? 'Nothing matches these filters.'
                  : search && search.packs.length > 0
                    ? `No single element matches “${query}”; the packs above do.`
                    : `Nothing matches “${query}”.`}
            </div>
          ) : (
            <ElementList
              entries={entries}
              selectedId={selectedId}
              showPack={!pack}
              player={player}
              onActivate={activate}
              favourites={favourites}
              onDragOut={(entry) => bridge.emit('startDrag', { alcPath: entry.element.alcPath })}
              onDragRender={(_, renderPath) => bridge.emit('startDrag', { renderPath })}
              handle={(h) => (elementList.current = h)}
              resetKey={`${view.kind}|${pack?.pack.id ?? 'all'}|${query}|${filter.category}|${filter.key}|${filter.bpm}`}
            />
          )}
        </div>
      </>
    );
  } else {
    content = (
      <>
        <PackBrowser
          packs={packs}
          layout={layout}
          selected={packs.findIndex((p) => p.index === selectedPack)}
          onOpen={openPack}
          handle={(h) => (packList.current = h)}
        />
        {standby && (
          <div class="element-view standby" aria-hidden="true" inert>
            {/* The slots of the pack header, the matching packs and the view's title. */}
            {null}
            {null}
            {null}
            <FilterBar options={standby.options} filter={noFilter} onChange={setFilter} shown={standby.entries.length} total={standby.entries.length} />
            {/* The slot of the note that search does not yet cover every pack. */}
            {null}
            <ElementList
              entries={standby.entries}
              selectedId={null}
              showPack
              player={player}
              onActivate={activate}
              favourites={favourites}
              onDragOut={() => {}}
              onDragRender={() => {}}
              resetKey="standby"
            />
          </div>
        )}
      </>
    );
  }

  return (
    <div class={'app side-' + side}>
      <nav class="rail" aria-label="Views">
        <button class={'icon-button' + (view.kind === 'library' && !query ? ' active' : '')} aria-label="Library" title="Library" onClick={goHome}>
          <LibraryIcon />
        </button>
        {favouriteState.available && (
          <button
            class={'icon-button' + (view.kind === 'favourites' ? ' active' : '')}
            aria-label="Favourites"
            title="Favourites"
            onClick={showFavourites}
          >
            <StarIcon />
          </button>
        )}
        <button
          class="icon-button"
          aria-label={layout === 'grid' ? 'Show packs as a list' : 'Show packs as a grid'}
          title={layout === 'grid' ? 'List' : 'Grid'}
          onClick={() => {
            setLayout(layout === 'grid' ? 'list' : 'grid');
            if (view.kind !== 'library' || query) goHome();
          }}
        >
          {layout === 'grid' ? <ListIcon /> : <GridIcon />}
        </button>
        <span class="rail-space" />
        {status && (
          <button
            class={'icon-button' + (status.state === 'scanning' ? ' busy' : '')}
            aria-label="Rescan the library"
            aria-busy={status.state === 'scanning'}
            title={status.state === 'scanning' ? `Reading the library… ${counted(status.packsFound, 'pack')} found` : 'Rescan the library'}
            onClick={() => libraryStatus.rescan()}
          >
            <RescanIcon />
          </button>
        )}
        <button class={'icon-button' + (overlay === 'about' ? ' active' : '')} aria-label="About" title="About" onClick={() => setOverlay('about')}>
          <InfoIcon />
        </button>
      </nav>
      <main>
        <header class="top">
          {view.kind !== 'library' && (
            <button class="icon-button" aria-label="Back to the library" onClick={goHome}>
              <BackIcon />
            </button>
          )}
          <label class="search">
            <SearchIcon size={16} />
            <input
              ref={searchInput}
              type="search"
              aria-label="Search"
              placeholder={
                pack
                  ? `Search ${pack.pack.name}`
                  : view.kind === 'favourites'
                    ? 'Search favourites'
                    : `Search ${elementCount ? elementCount.toLocaleString('en') + ' ' : ''}loops`
              }
              value={query}
              onInput={(e) => setQuery((e.target as HTMLInputElement).value)}
            />
          </label>
          <TempoControl player={player} />
        </header>
        {tempo.mismatch && !pitch.keepPitch && (
          <div class="notice" role="alert">
            <WarningIcon size={16} />
            <span>
              <strong>No render for this tempo.</strong> The host runs at {tempo.hostBpm} BPM; packs are rendered at 120, 133 and 145
              BPM, so previews play the renders for {tempo.followedBpm} BPM.
            </span>
            <button class="icon-button" aria-label="Dismiss" onClick={() => player.dismissMismatch()}>
              <CloseIcon size={14} />
            </button>
          </div>
        )}
        {inputReplaced === 'shown' && (
          <div class="notice" role="alert" data-testid="input-replaced">
            <WarningIcon size={16} />
            <span>
              <strong>This track's sound is replaced by previews.</strong> Put the plug-in on its own track.
            </span>
            <button class="icon-button" aria-label="Dismiss" onClick={() => notices.dismissInputReplaced()}>
              <CloseIcon size={14} />
            </button>
          </div>
        )}
        <div class="content">{content}</div>
        <PitchControl player={player} />
        <PlayerBar player={player} bridge={bridge} />
      </main>
      {overlay === 'about' && (
        <About
          bridge={bridge}
          rootPath={index?.rootPath ?? ''}
          packCount={index?.packs.length ?? 0}
          elementCount={elementCount}
          onClose={() => setOverlay(null)}
          onShowIntroduction={() => setOverlay('onboarding')}
        />
      )}
      {overlay === 'onboarding' && <Onboarding bridge={bridge} onDone={() => setOverlay(null)} />}
    </div>
  );
}

function PackHeader({ entry }: { entry: PackEntry }) {
  const p = entry.pack;
  return (
    <div class="pack-header">
      <Cover pack={p} />
      <div class="pack-text">
        <h2 class="pack-name">{p.name}</h2>
        <span class="pack-meta">{[p.key && keyLabel(p.key), `${p.bpm} BPM`, `v${p.version}`, counted(p.elementCount ?? entry.count, 'element')].filter(Boolean).join(' · ')}</span>
        <span class="pack-meta">{[p.author && `by ${p.author}`, p.genre].filter(Boolean).join(' · ')}</span>
        {p.checkedBy && <span class="pack-meta checked">Checked by {p.checkedBy}</span>}
      </div>
    </div>
  );
}

/** How often a library whose elements arrive in pages is shown again: each showing searches again. */
const partialShowInterval = 250;

function isTextEntry(el: HTMLElement | null): boolean {
  if (!el) return false;
  if (el.isContentEditable || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT') return true;
  return el.tagName === 'INPUT' && !['range', 'checkbox', 'radio', 'button'].includes((el as HTMLInputElement).type);
}

function isControl(el: HTMLElement | null): boolean {
  return !!el && (el.tagName === 'BUTTON' || el.tagName === 'A' || el.tagName === 'INPUT');
}
