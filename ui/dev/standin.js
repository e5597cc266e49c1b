// Stand-in for the plug-in's side of the page bridge, for development and browser tests.
// It implements the public window.__JUCE__ protocol (events, native functions through
// "__juce__invoke"/"__juce__complete"), records every event the page sends in
// window.__standin.events, and lets a test send events to the page with __standin.emit.
// With window.__standinOptions.simulate it also plays like the plug-in would: progress 20 times
// a second, peaks, stops after a short fade, tempo changes; with .panel it shows tempo buttons.
// It keeps favourites in memory ("getFavourites", "setFavourite"; .favourites gives the start,
// .favourites === null a plug-in without them), and with .hostTempo === false it follows
// "setPreviewTempo" as the plug-in does when the host gives no tempo. With .folderChoice (a
// path, or null for a cancelled dialog) it offers "chooseLibraryFolder" and answers with it.
// It answers "prepareDragAudio" after .dragAudioMs with a file in a cache folder, or with
// .dragAudioFailure ({reason, message}) when given; .dragAudio === false leaves the function out.
// .stopAfterDrag === false keeps the preview playing after a drag, as a host that never drops.
// Plain script without imports, so a test can inject it before the page's own code runs.
(function () {
  const options = Object.assign(
    {
      simulate: false,
      panel: false,
      loopSeconds: 8,
      favourites: [],
      hostTempo: true,
      folderChoiceMs: 5,
      dragAudioMs: 5,
      dragAudioFailure: null,
      stopAfterDrag: true,
    },
    window.__standinOptions || {}
  );
  const favourites = options.favourites === null ? null : options.favourites.slice();
  const listeners = new Map();
  let nextListenerId = 0;
  const events = [];
  let peaks = [];
  let timer = null;
  let progress = 0;
  let hostBpm = 120;

  function dispatch(name, payload) {
    const forName = listeners.get(name);
    if (forName) for (const fn of [...forName.values()]) fn(payload);
  }

  // Tells the fixture server (dev middleware or the test's request handler) what the plug-in's
  // state now is, so resources such as api/global-settings.json answer accordingly.
  function syncServer(patch) {
    fetch('__standin/state', { method: 'POST', body: JSON.stringify(patch) }).catch(() => {});
  }

  function shapePeaks(path) {
    let h = 2166136261;
    for (let i = 0; i < path.length; i++) h = Math.imul(h ^ path.charCodeAt(i), 16777619) >>> 0;
    return Array.from({ length: 128 }, (_, i) => 0.3 + 0.6 * Math.abs(Math.sin(i / (3 + (h % 7)) + (h % 13))));
  }

  function stopAfterFade() {
    if (!timer) return;
    setTimeout(() => {
      clearInterval(timer);
      timer = null;
      dispatch('playbackStopped', undefined);
    }, 120);
  }

  function setHostBpm(bpm) {
    if (bpm === hostBpm) return;
    hostBpm = bpm;
    syncServer({ currentHostBpm: bpm });
    stopAfterFade();
    if ([120, 133, 145].includes(bpm)) dispatch('bpmChanged', { bpm });
    else dispatch('bpmMismatch', undefined);
  }

  function simulate(name, payload) {
    if (name === 'playElement') {
      const paths = Object.values((payload && payload.renders) || {});
      if (paths.length === 0) return;
      // Loading takes a moment; until then the old loop's peaks are still the current ones.
      setTimeout(() => {
        peaks = shapePeaks(String(paths[0]));
        progress = 0;
        if (!timer)
          timer = setInterval(() => {
            progress = (progress + 0.05 / options.loopSeconds) % 1;
            dispatch('playbackProgress', { progress });
          }, 50);
      }, 80);
    } else if (name === 'stopPlayback') {
      stopAfterFade();
    } else if (name === 'startDrag') {
      // The drop ends the drag some time later, and the plug-in then stops the preview.
      if (options.stopAfterDrag) setTimeout(stopAfterFade, 400);
    }
  }

  function dragAudioAnswer(request) {
    if (options.dragAudioFailure) return Object.assign({ ready: false }, options.dragAudioFailure);
    const name = String((request && request.name) || 'Loop');
    return { ready: true, path: `/home/producer/.cache/VorlaPluginBeta/drag-audio/5eed/${name} ${hostBpm} BPM.wav` };
  }

  const backend = {
    emitEvent(name, payload) {
      // The real bridge carries payloads as JSON; a copy shows exactly what would arrive.
      const copy = payload === undefined ? undefined : JSON.parse(JSON.stringify(payload));
      events.push({ name, payload: copy });
      if (name === '__juce__invoke') {
        const result =
          copy.name === 'getWaveformPeaks'
            ? peaks.slice()
            : copy.name === 'getFavourites'
              ? favourites.slice()
              : copy.name === 'chooseLibraryFolder'
                ? { chosen: options.folderChoice !== null, libraryPath: options.folderChoice, libraryFolder: 'found' }
                : copy.name === 'prepareDragAudio'
                  ? dragAudioAnswer(copy.params && copy.params[0])
                  : null;
        // A folder dialog stays open a while (.folderChoiceMs), as the producer looks around;
        // the first drag audio of a loop takes a moment to write (.dragAudioMs).
        const delay =
          copy.name === 'chooseLibraryFolder'
            ? options.folderChoiceMs
            : copy.name === 'prepareDragAudio'
              ? options.dragAudioMs
              : 5;
        setTimeout(() => dispatch('__juce__complete', { promiseId: copy.resultId, result }), delay);
        return;
      }
      if (name === 'completeOnboarding') syncServer({ onboardingCompleted: true });
      if (name === 'setFavourite' && favourites) {
        const at = favourites.findIndex((f) => f.packId === copy.packId && f.element === copy.element);
        if (copy.favourite && at < 0) favourites.push({ packId: copy.packId, element: copy.element });
        if (!copy.favourite && at >= 0) favourites.splice(at, 1);
      }
      if (name === 'setPreviewTempo' && !options.hostTempo && [120, 133, 145].includes(copy.bpm)) setHostBpm(copy.bpm);
      if (name === 'playElement') {
        const first = Object.values((copy && copy.renders) || {})[0];
        if (first) syncServer({ lastPlayedPath: String(first) });
      }
      if (options.simulate) simulate(name, copy);
    },
    addEventListener(name, fn) {
      const id = nextListenerId++;
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, fn);
      return [name, id];
    },
    removeEventListener(token) {
      const forName = listeners.get(token && token[0]);
      if (forName) forName.delete(token[1]);
    },
  };

  window.__JUCE__ = {
    backend,
    initialisationData: {
      __juce__platform: ['linux'],
      __juce__functions: ['getWaveformPeaks']
        .concat(favourites ? ['getFavourites'] : [])
        .concat(options.dragAudio === false ? [] : ['prepareDragAudio'])
        .concat('folderChoice' in options ? ['chooseLibraryFolder'] : []),
    },
    postMessage() {},
  };

  window.__standin = {
    events,
    emit: dispatch,
    named: (name) => events.filter((e) => e.name === name).map((e) => e.payload),
    clear: () => events.splice(0, events.length),
    setPeaks: (values) => {
      peaks = values.slice();
    },
    setHostBpm,
    favourites: () => (favourites ? favourites.slice() : null),
  };

  if (options.panel) {
    window.addEventListener('DOMContentLoaded', () => {
      const panel = document.createElement('div');
      panel.style.cssText =
        'position:fixed;left:0;top:0;z-index:99;display:flex;gap:2px;padding:2px;font:10px sans-serif;opacity:.35;background:#000';
      panel.onmouseenter = () => (panel.style.opacity = '1');
      panel.onmouseleave = () => (panel.style.opacity = '.35');
      panel.title = 'Stand-in host tempo';
      for (const bpm of [120, 128, 133, 145]) {
        const b = document.createElement('button');
        b.textContent = String(bpm);
        b.style.cssText = 'font:10px sans-serif;padding:0 3px;color:#fff;background:#333;border:0';
        b.onclick = () => setHostBpm(bpm);
        panel.appendChild(b);
      }
      document.body.appendChild(panel);
    });
  }
})();
