#!/usr/bin/env python3
"""Drags out of the real Standalone into GUI Ardour 7 on the same X display, the way a
producer does it, and reads from Ardour's own saved session what Ardour made of each drop.

Run under a private X server (tests/webview/run-with-xvfb.sh with VORLA_XVFB_SCREEN=1600x900x24).
Everything runs in a temporary HOME; the real one is never touched. Ardour starts on its Dummy
back end without a dialog: its user configuration names the Dummy back end as the last one
used and lets the GUI start it. The Standalone plays into ALSA's null device, so a preview runs
without a sound card.

Three drags, each pressed in the page, pulled across to Ardour's track and released there:
  a render tempo chip (an Ogg render from the library),
  "Drag audio" (the loop as it sounds, a WAV the plug-in writes to the user's cache),
  the element row (the .alc clip, which Ardour cannot import).
After each drop Ardour saves (Ctrl+S) and the session file must show what Ardour did.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ardour_host_test as host  # noqa: E402  (the sandbox and Lua runner are shared)

from ardour_host_test import Failure, check  # noqa: E402

ARDOUR_GUI = "ardour"
NEEDED_TOOLS = [ARDOUR_GUI, host.LUA_SESSION, "xdotool", "xwininfo"]
SCREENSHOT = "/usr/bin/import"  # ImageMagick's; /usr/local/bin may hold a stand-in

SESSION = "drops"
TRACK = "Drops"
ARDOUR_WINDOW = "%s - Ardour" % SESSION
STANDALONE_WINDOW = "^Vorla Plugin Beta$"
SUPERCLOCK_PER_SECOND = 282240000  # Ardour 7's time unit in session files
LOOP_SECONDS = 16.0  # 32 beats at 120 BPM: every demo render, and the loop at the Standalone's tempo

# Where things are with the Standalone at the top left of the screen and Ardour beside it (in
# screen pixels; the Standalone's title bar and notice take the first 64 rows).
STANDALONE_AT = (0, 0)
ARDOUR_AT = (430, 0)
FIRST_PACK = (97, 176)  # the moon on the first pack's cover; plain text once the pack is open
FIRST_ROW_NAME = (132, 261)
FIRST_ROW_PLAY = (24, 261)
FIRST_ROW_CHIP_120 = (256, 261)
DRAG_AUDIO = (208, 735)
TRACK_LANE_Y = 360  # the middle of the "Drops" lane in Ardour's editor

ARDOUR_START_SECONDS = 120
DRAG_TRIES = 4
DROP_SECONDS = 90  # Ardour answers a drop once its import is done
UNANSWERED_SECONDS = 30  # for a file Ardour cannot import, which it once left unanswered
SAVE_SECONDS = 30

DRAG_CALLED = "[DRAG] calling performExternalDragDropOfFiles"
DRAG_RETURNED = "[DRAG] performExternalDragDropOfFiles returned"
DRAG_REFUSED = "[DRAG] the system refused to start the drag"
DRAG_DONE = "[DRAG] completionCallback fired"

# Ardour's user configuration: the Dummy back end shown and started at once, as if it had been
# chosen in the Audio/MIDI Setup dialog last time (that is where Ardour keeps the choice).
ARDOUR_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence"
               lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""
# Ardour shows its first-run wizard unless this marker exists.
ARDOUR_BEEN_HERE = ".a7"
# The Standalone's sound device: ALSA's null device as the default one.
ASOUNDRC = "pcm.!default {\n    type null\n}\n"
# A producer past the first-run introduction.
VORLA_SETTINGS = '{"onboardingCompleted": true}\n'


class Desktop:
    """The X display both applications share: windows, the pointer, the keyboard, pictures."""

    def __init__(self, env, shots):
        self.env = env
        self.shots = shots

    def xdotool(self, *args, check_result=True):
        run = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, text=True,
                             timeout=30)
        if check_result:
            check(run.returncode == 0, "xdotool %s failed: %s" % (" ".join(map(str, args)), run.stderr))
        return run.stdout.strip()

    def visible_windows(self, name):
        return self.xdotool("search", "--onlyvisible", "--name", name, check_result=False).split()

    def window_names(self):
        return [self.xdotool("getwindowname", w, check_result=False)
                for w in self.xdotool("search", "--onlyvisible", "--name", ".", check_result=False).split()]

    def wait_for_window(self, name, seconds, process):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            found = self.visible_windows(name)
            if found:
                return found[0]
            check(process.poll() is None, "the process showing %r exited (%s)" % (name, process.returncode))
            time.sleep(0.5)
        self.shot("no-window")
        raise Failure("no window %r within %d s; windows: %r" % (name, seconds, self.window_names()))

    def pixel(self, at):
        run = subprocess.run([SCREENSHOT, "-window", "root", "-crop", "1x1+%d+%d" % at, "-depth", "8", "txt:-"],
                             env=self.env, capture_output=True, text=True, timeout=30)
        found = re.search(r"\((\d+),(\d+),(\d+)", run.stdout)
        return tuple(int(v) for v in found.groups()) if found else (0, 0, 0)

    def check(self, condition, shot_name, message):
        """check() that keeps a picture of the screen when the condition fails; message holds
        one %s for the picture's path."""
        if not condition:
            raise Failure(message % self.shot(shot_name))

    def shot(self, name, kept_per_run=True):
        """A picture of the whole screen; pictures of failures carry the time, so that those of
        earlier runs stay, the picture of a passing run replaces the last one."""
        stamp = time.strftime("%H%M%S-") if kept_per_run else ""
        path = os.path.join(self.shots, "%sardour-drop-%s.png" % (stamp, name))
        subprocess.run([SCREENSHOT, "-window", "root", path], env=self.env, capture_output=True, timeout=30)
        return path

    def move(self, at):
        self.xdotool("mousemove", *at)

    def glide(self, start, end, steps, pause):
        for i in range(1, steps + 1):
            self.move((start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps))
            time.sleep(pause)

    def click(self, at):
        self.move(at)
        time.sleep(0.1)
        self.xdotool("click", 1)


class DiagnosticLog:
    """The plug-in's log in the temporary HOME, read from a mark on."""

    def __init__(self, path):
        self.path = path

    def size(self):
        return os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def since(self, mark):
        if not os.path.exists(self.path):
            return ""
        with open(self.path, "rb") as f:
            f.seek(mark)
            return f.read().decode("utf-8", errors="replace")

    def wait_for(self, mark, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.since(mark):
                return True
            time.sleep(0.1)
        return text in self.since(mark)


def session_contents(session_file):
    """The sources and the regions on the track's playlist, as Ardour last saved them."""
    root = ElementTree.parse(session_file).getroot()
    routes = [r for r in root.iter("Route") if r.get("name") == TRACK]
    check(len(routes) == 1, "the session has no single track %r" % TRACK)
    sources = {s.get("id"): s.get("name") for s in root.find("Sources")}
    playlists = [p for p in root.find("Playlists") if p.get("orig-track-id") == routes[0].get("id")]
    check(len(playlists) == 1, "the track %r has no single playlist" % TRACK)
    regions = []
    for region in playlists[0].iter("Region"):
        length, _, position = region.get("length", "").partition("@")
        regions.append({
            "name": region.get("name"),
            "sources": [sources.get(v) for k, v in sorted(region.attrib.items()) if re.fullmatch(r"source-\d+", k)],
            "seconds": int(length.lstrip("a") or 0) / SUPERCLOCK_PER_SECOND,
            "at": int(position.lstrip("a") or 0) / SUPERCLOCK_PER_SECOND,
        })
    return sorted(sources.values()), regions


class Rig:
    def __init__(self, args, root):
        self.args = args
        self.sandbox = host.Sandbox(root)
        env = self.sandbox.env
        env["DISPLAY"] = os.environ.get("DISPLAY", "")
        check(env["DISPLAY"], "needs an X display (run under tests/webview/run-with-xvfb.sh)")
        self.session_file = os.path.join(self.sandbox.session, SESSION + ".ardour")
        self.desktop = Desktop(env, args.shots)
        self.processes = []
        self.ardour = None
        self.standalone = None
        self.log = None
        self.library = None

    def prepare_home(self):
        env = self.sandbox.env
        ardour_config = os.path.join(env["XDG_CONFIG_HOME"], "ardour7")
        os.makedirs(ardour_config)
        with open(os.path.join(ardour_config, "config"), "w") as f:
            f.write(ARDOUR_CONFIG)
        open(os.path.join(ardour_config, ARDOUR_BEEN_HERE), "w").close()
        with open(os.path.join(self.sandbox.home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC)
        vorla_config = os.path.join(env["XDG_CONFIG_HOME"], "VorlaPluginBeta")
        os.makedirs(vorla_config)
        with open(os.path.join(vorla_config, "settings.json"), "w") as f:
            f.write(VORLA_SETTINGS)

        # The demo library where the plug-in looks by default, and the log the plug-in keeps beside it.
        folder = subprocess.run([self.args.lumbra, "library-folder"], env=env, capture_output=True, text=True,
                                timeout=30)
        check(folder.returncode == 0, "lumbra library-folder failed: %s" % folder.stderr)
        self.library = folder.stdout.strip()
        check(self.library.startswith(self.sandbox.home), "the library folder %s is outside the temporary HOME"
              % self.library)
        made = subprocess.run([self.args.lumbra, "demo-library", self.library], env=env, capture_output=True,
                              text=True, timeout=60)
        check(made.returncode == 0, "lumbra demo-library failed: %s" % made.stderr)
        self.log = DiagnosticLog(os.path.join(os.path.dirname(self.library), "diagnostics.log"))

    def create_session(self):
        run = host.run_lua(self.sandbox, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                      "create_drop_session.lua"),
                           self.sandbox.session, SESSION, TRACK)
        check(run.returncode == 0 or "closed" in run.facts, "could not create the session:\n" + run.log)
        check(os.path.isfile(self.session_file), "no session file after creating it:\n" + run.log)
        print("session: %s with the track %s" % (self.session_file, run.fact("track")))

    def start(self, command, log_name):
        output = open(os.path.join(self.sandbox.root, log_name), "w")
        process = subprocess.Popen(command, env=self.sandbox.env, stdout=output, stderr=subprocess.STDOUT,
                                   cwd=self.sandbox.root, start_new_session=True)
        self.processes.append(process)
        return process

    def start_ardour(self):
        started = time.monotonic()
        self.ardour = self.start([ARDOUR_GUI, self.session_file], "ardour.log")
        window = self.desktop.wait_for_window(ARDOUR_WINDOW, ARDOUR_START_SECONDS, self.ardour)
        # "Ardour" is an invisible 1x1 helper window; a changed session is "*drops - Ardour".
        others = [n for n in self.desktop.window_names() if ARDOUR_WINDOW not in n and n not in ("Ardour", "")]
        self.desktop.check(not others, "dialog", "Ardour shows more than its editor: %r (see %%s)" % others)
        self.desktop.xdotool("windowmove", window, *ARDOUR_AT)
        print("Ardour: editor window up in %.1f s on the Dummy back end" % (time.monotonic() - started))
        self.ardour_window = window

    def start_standalone(self):
        started = time.monotonic()
        self.standalone = self.start([self.args.standalone], "standalone.log")
        window = self.desktop.wait_for_window(STANDALONE_WINDOW, 60, self.standalone)
        self.desktop.xdotool("windowmove", window, *STANDALONE_AT)
        # The page is up once the first pack's cover replaces the dark background.
        deadline = time.monotonic() + 60
        while sum(self.desktop.pixel(FIRST_PACK)) < 450:
            self.desktop.check(time.monotonic() < deadline, "no-library", "the page showed no library within 60 s (see %s)")
            time.sleep(0.5)
        check("[PREPARE] sampleRate" in self.log.since(0), "the Standalone found no sound device:\n"
              + self.log.since(0))
        print("Standalone: library shown in %.1f s" % (time.monotonic() - started))
        # The pack's page: its cover gives way to the pack's description, and the first row's
        # tempo chip lights up. The page may read the library again at first
        # (dark all over) and a click before it listens is lost, so click the cover whenever
        # it shows until the pack's page does.
        deadline = time.monotonic() + 60
        while not (sum(self.desktop.pixel(FIRST_PACK)) < 300 and sum(self.desktop.pixel(FIRST_ROW_CHIP_120)) > 450):
            self.desktop.check(time.monotonic() < deadline, "no-pack", "the first pack did not open within 60 s (see %s)")
            if sum(self.desktop.pixel(FIRST_PACK)) >= 450:
                self.desktop.click(FIRST_PACK)
            time.sleep(1)
        print("Standalone: first pack open %.1f s after start" % (time.monotonic() - started))

    def play_first_row(self):
        # The first click in the page after a drag can be lost, so click until the preview loads.
        mark = self.log.size()
        for _ in range(DRAG_TRIES):
            self.desktop.click(FIRST_ROW_PLAY)
            if self.log.wait_for(mark, "[LOAD] file:", 5):
                time.sleep(1)  # the page polls the player's state
                return
        raise Failure("the preview did not start (see %s):\n%s" % (self.desktop.shot("no-preview"),
                                                                    self.log.since(mark)))

    def drag(self, name, press, drop_x, answer_seconds=DROP_SECONDS):
        """Presses at `press`, pulls past the 5 px the page waits for, waits for the drag to
        start, carries it to Ardour's track and lets go; the dragged file once Ardour has
        answered, or after answer_seconds (a short wait when None, for a file Ardour cannot
        import) without an answer, which is reported: what Ardour did is read from its session.
        A press the page did not take is let go and tried again."""
        drop = (drop_x, TRACK_LANE_Y)
        for attempt in range(1, DRAG_TRIES + 1):
            mark = self.log.size()
            self.desktop.move(press)
            time.sleep(0.2)
            self.desktop.xdotool("mousedown", 1)
            self.desktop.glide(press, (press[0] + 15, press[1]), 5, 0.05)
            if not self.log.wait_for(mark, DRAG_CALLED, 10):
                self.desktop.xdotool("mouseup", 1)
                print("%s: try %d, the page started no drag" % (name, attempt))
                time.sleep(1)
                continue
            self.log.wait_for(mark, DRAG_RETURNED, 5)
            if DRAG_REFUSED in self.log.since(mark):
                self.desktop.xdotool("mouseup", 1)
                print("%s: try %d, X refused to start the drag" % (name, attempt))
                time.sleep(1)
                continue
            started = time.monotonic()
            # Down to the track's height inside the Standalone, then straight across onto the
            # track, and a hand settling there before it lets go. JUCE's drag tells the target
            # where the pointer is only when it moves and only once the target answered the
            # last position, and Ardour drops at the last position it heard of: a path that
            # reaches Ardour over another track, or a release right after a fast move, could
            # drop on a position on the way when Ardour is slow to answer.
            lifted = (press[0] + 15, press[1])
            self.desktop.glide(lifted, (lifted[0], drop[1]), 8, 0.05)
            self.desktop.glide((lifted[0], drop[1]), drop, 20, 0.05)
            for step in (1, -1, 1, -1):
                time.sleep(0.5)
                self.desktop.move((drop[0] + step, drop[1]))
            time.sleep(0.5)
            self.desktop.xdotool("mouseup", 1)
            waited = answer_seconds or UNANSWERED_SECONDS
            ended = self.log.wait_for(mark, DRAG_DONE, waited)
            if not ended:
                # Ardour now and then imports the file and never says it has finished with the
                # drop; what it imported is read from the session, and the next drag must start
                # all the same (the editor ends a drag left unanswered).
                print("%s: dropped on try %d; Ardour had not answered the drop after %d s (see %s)"
                      % (name, attempt, waited, self.desktop.shot(name + "-unanswered")))
            else:
                print("%s: dropped on try %d; Ardour answered %.1f s after the release"
                      % (name, attempt, time.monotonic() - started))
            text = self.log.since(mark)
            dragged = re.search(r"\[DRAG\] start: (.*)\n", text)
            check(dragged is not None, "%s: the log names no dragged file:\n%s" % (name, text))
            return dragged.group(1)
        raise Failure("%s: no drag started in %d tries (see %s):\n%s"
                      % (name, DRAG_TRIES, self.desktop.shot(name + "-no-drag"), self.log.since(0)[-3000:]))

    def save_in_ardour(self):
        before = os.stat(self.session_file).st_mtime_ns
        deadline = time.monotonic() + SAVE_SECONDS
        while time.monotonic() < deadline:
            self.desktop.xdotool("windowfocus", "--sync", self.ardour_window)
            self.desktop.xdotool("key", "ctrl+s")
            for _ in range(30):
                if os.stat(self.session_file).st_mtime_ns != before:
                    time.sleep(0.5)  # the rename is done; let the folder settle
                    return session_contents(self.session_file)
                time.sleep(0.2)
        raise Failure("Ardour did not save within %d s (see %s)" % (SAVE_SECONDS, self.desktop.shot("no-save")))

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


def stem(path):
    return os.path.splitext(os.path.basename(path))[0]


def check_imported(what, dragged, before, after):
    """Ardour imported the dragged file: new sources named after it, and one new region made of
    them on the track, a whole loop long."""
    sources_before, regions_before = before
    sources_after, regions_after = after
    new_sources = [s for s in sources_after if s not in sources_before]
    name = stem(dragged)
    expected = ({name + ".wav"}, {name + "%L.wav", name + "%R.wav"})
    check(set(new_sources) in expected, "%s: Ardour's new sources %r do not name %r" % (what, new_sources, dragged))
    new_regions = [r for r in regions_after if r not in regions_before]
    check(len(new_regions) == 1, "%s: expected one new region on %s, found %r" % (what, TRACK, new_regions))
    region = new_regions[0]
    check(region["name"] == name and sorted(region["sources"]) == sorted(new_sources),
          "%s: the region %r is not made of the dropped file's sources %r" % (what, region, new_sources))
    check(abs(region["seconds"] - LOOP_SECONDS) < 0.01,
          "%s: the region lasts %.4f s, not the %.0f s loop" % (what, region["seconds"], LOOP_SECONDS))
    print("%s: Ardour imported %s as %s, a %.3f s region at %.3f s on %s"
          % (what, os.path.basename(dragged), " + ".join(new_sources), region["seconds"], region["at"], TRACK))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--standalone", required=True)
    parser.add_argument("--lumbra", required=True)
    parser.add_argument("--shots", required=True, help="folder for screenshots")
    args = parser.parse_args()

    missing = [tool for tool in NEEDED_TOOLS + [SCREENSHOT] if shutil.which(tool) is None]
    if missing:
        print("FAILED: missing %s (scripts/setup installs Ardour, xdotool, x11-utils and imagemagick)"
              % ", ".join(missing))
        return 1
    os.makedirs(args.shots, exist_ok=True)

    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="vorla-ardour-drop-")
    rig = Rig(args, root)
    try:
        rig.prepare_home()
        rig.create_session()
        rig.start_ardour()
        rig.start_standalone()
        empty = rig.save_in_ardour()
        check(empty == ([], []), "the new session is not empty: %r" % (empty,))

        # A render tempo chip: the Ogg file from the library.
        render = rig.drag("render", FIRST_ROW_CHIP_120, 900)
        check(render.startswith(rig.library) and render.endswith("_120.ogg"), "render: dragged %s" % render)
        after_render = rig.save_in_ardour()
        check_imported("render", render, empty, after_render)

        # "Drag audio": the playing loop as a WAV in the user's cache.
        rig.play_first_row()
        wav = rig.drag("drag-audio", DRAG_AUDIO, 1300)
        cache = os.path.join(rig.sandbox.env["XDG_CACHE_HOME"], "VorlaPluginBeta", "drag-audio")
        check(wav.startswith(cache) and wav.endswith(" 120 BPM.wav"), "drag-audio: dragged %s" % wav)
        after_wav = rig.save_in_ardour()
        check_imported("drag-audio", wav, after_render, after_wav)

        # The row: its .alc clip, which Ardour takes but cannot read.
        clip = rig.drag("clip", FIRST_ROW_NAME, 1100, answer_seconds=None)
        check(clip.startswith(rig.library) and clip.endswith(".alc"), "clip: dragged %s" % clip)
        after_clip = rig.save_in_ardour()
        check(after_clip == after_wav, "clip: Ardour changed the session for an .alc: %r" % (after_clip,))
        print("clip: Ardour imported nothing from %s; the session is unchanged" % os.path.basename(clip))

        print("screenshot: %s" % rig.desktop.shot("passed", kept_per_run=False))
        print("passed in %.1f s" % (time.monotonic() - started))
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure)
        print("screenshot: %s" % rig.desktop.shot("failed"))
        for kept in (rig.log.path if rig.log else None, os.path.join(root, "ardour.log")):
            if kept and os.path.exists(kept):
                shutil.copy(kept, os.path.join(args.shots, time.strftime("%H%M%S-") + os.path.basename(kept)))
        return 1
    finally:
        rig.stop()
        if os.environ.get("VORLA_KEEP_TEST_HOME") is not None:
            print("kept %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
