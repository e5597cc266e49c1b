#!/usr/bin/env python3
"""Checks the built VST3 bundle in Ardour 7, a host that shares no code with JUCE.

Ardour's own scanner reads the bundle's identity; Ardour's headless Lua session tool then
builds a session with the plug-in on the Dummy back end, reopens it in fresh processes and
renders it offline. Everything runs in a temporary HOME; the real one is never touched.

Ardour's headless export sometimes aborts inside Ardour (heap corruption while it tears
down, with any vendor's plug-in). A step whose process dies that way is judged by what it
reported and wrote, and run again a bounded number of times; a step that reports a wrong
result fails at once.
"""

import argparse
import array
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

SKIP = 77
ARDOUR_LIBS = "/usr/lib/ardour7"
SCANNER = ARDOUR_LIBS + "/ardour-vst3-scanner"
LUA_SESSION = "ardour7-lua"

PLUGIN_NAME = "Vorla Plugin Beta"
VENDOR = "Vorla"
SESSION = "vorla"
SAMPLE_RATE = 48000
RENDER_SECONDS = 4
TEMPO = 133
# Volumes on the parameter's 0.01 grid (the plug-in snaps others, 0.625 to 0.63).
SAVED_VOLUME = 0.25  # set before the first save
CHANGED_VOLUME = 0.75  # set after the reload, before the second save
TRIES = 6  # Ardour dies in about one render in five; six tries make a false failure rare
PROCESS_TIMEOUT = 60

# The JUCE state blob: magic, length of the XML text, the text, a zero byte.
JUCE_XML_MAGIC = 0x21324356

# A float WAV without dither, so silence is exactly zero (Ardour's WAV presets dither to
# 16 bits, which turns silence into noise of one or two steps).
EXPORT_FORMAT_ID = "f3849d45-c9e0-4006-879b-fb42ac80f965"
EXPORT_PRESET_ID = "63707c25-7ccf-4147-be72-1aa705522420"
EXPORT_FORMAT = """<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="Float WAV" id="{format}">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="SR_Session"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start>
        <Trim enabled="false"/>
        <Add enabled="false">
          <Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/>
        </Add>
      </Start>
      <End>
        <Trim enabled="false"/>
        <Add enabled="false">
          <Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/>
        </Add>
      </End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
""".format(format=EXPORT_FORMAT_ID)
EXPORT_PRESET = """<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="{preset}" name="Float WAV">
  <ExportFormat id="{format}"/>
</ExportPreset>
""".format(preset=EXPORT_PRESET_ID, format=EXPORT_FORMAT_ID)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def same(value, expected):
    return abs(float(value) - expected) < 1e-6


class Sandbox:
    """A temporary HOME with the XDG folders inside it, where Ardour keeps its caches and
    configuration, and where the bundle is installed the way a user would."""

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "home")
        self.env = dict(os.environ)
        self.env.update(
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
            XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
        )
        self.env.pop("XDG_CONFIG_DIRS", None)
        # Headless: with no DISPLAY, JUCE inside the plug-in falls back to ":0" and would tie
        # Ardour's life to whatever X server another test runs there. A display nobody
        # serves leaves it without one.
        self.env["DISPLAY"] = ":65000"
        self.env.pop("WAYLAND_DISPLAY", None)
        os.makedirs(self.home)
        self.bundle = os.path.join(self.home, ".vst3", PLUGIN_NAME + ".vst3")
        self.session = os.path.join(root, "session")
        self.session_file = os.path.join(self.session, SESSION + ".ardour")

    def install(self, built_bundle):
        shutil.copytree(os.path.realpath(built_bundle), self.bundle, symlinks=True)
        # Ardour takes a scan cache written in the same second as the module for stale.
        past = time.time() - 3600
        for folder, _, files in os.walk(self.bundle):
            for name in files + [""]:
                os.utime(os.path.join(folder, name), (past, past), follow_symlinks=False)

    def install_export_preset(self):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "ardour7", "export")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "vorla-float.format"), "w") as f:
            f.write(EXPORT_FORMAT)
        with open(os.path.join(folder, "vorla-float.preset"), "w") as f:
            f.write(EXPORT_PRESET)


def scan(sandbox):
    """Ardour's scanner: the identity Ardour will show, and the cache its session tool reads.
    The cache file is named after the path given, so give the one Ardour searches."""
    env = dict(sandbox.env, LD_LIBRARY_PATH=ARDOUR_LIBS)
    run = subprocess.run([SCANNER, "-f", "-v", sandbox.bundle], env=env, capture_output=True,
                         text=True, timeout=PROCESS_TIMEOUT)
    output = run.stdout + run.stderr
    check(run.returncode == 0, "the scanner failed (exit %d):\n%s" % (run.returncode, output))
    infos = re.findall(r"<VST3Info\s([^>]*)>", output)
    check(len(infos) == 1, "expected one VST3Info from the scanner:\n" + output)
    info = dict(re.findall(r'([\w-]+)="([^"]*)"', infos[0]))
    caches = os.listdir(os.path.join(sandbox.env["XDG_CACHE_HOME"], "ardour7", "vst"))
    check(any(name.endswith(".v3i") for name in caches), "the scanner wrote no cache in the temporary HOME")
    return info


def check_identity(info, version):
    expected = {
        "name": PLUGIN_NAME, "vendor": VENDOR, "category": "Fx", "version": version,
        "n_inputs": "2", "n_outputs": "2", "n_aux_inputs": "0", "n_aux_outputs": "0",
        "n_midi_inputs": "0", "n_midi_outputs": "0",
    }
    wrong = {key: (info.get(key), value) for key, value in expected.items() if info.get(key) != value}
    check(not wrong, "identity in Ardour's scanner (got, expected): %r" % wrong)


class LuaRun:
    def __init__(self, returncode, log):
        self.returncode = returncode
        self.log = log
        self.facts = {}
        for key, value in re.findall(r"^@@ (\S+) (.*)$", log, re.MULTILINE):
            self.facts.setdefault(key, []).append(value)

    def fact(self, key):
        values = self.facts.get(key, [])
        check(len(values) == 1, "expected one '%s' report, got %r\n%s" % (key, values, self.log))
        return values[0]

    def crashed(self):
        """Died inside Ardour rather than failing a check of ours (a Lua error prints
        "Error:" and may still abort on the way out)."""
        return self.returncode != 0 and not re.search(r"^Error: ", self.log, re.MULTILINE)


def run_lua(sandbox, script, *args):
    try:
        run = subprocess.run([LUA_SESSION, script] + [str(a) for a in args], env=sandbox.env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace", timeout=PROCESS_TIMEOUT, cwd=sandbox.root)
        return LuaRun(run.returncode, run.stdout)
    except subprocess.TimeoutExpired as timeout:
        output = timeout.stdout.decode(errors="replace") if isinstance(timeout.stdout, bytes) else timeout.stdout
        return LuaRun(-9, (output or "") + "\n(killed after %d s)" % PROCESS_TIMEOUT)


def step(name, sandbox, script, args, prepare, judge):
    """Runs one Lua step until it has done its work, at most TRIES times. args() gives the
    script's arguments for the next try; prepare() clears what a dead try left behind;
    judge(run) raises Failure for a wrong result and says whether all work is done."""
    started = time.monotonic()
    for attempt in range(1, TRIES + 1):
        prepare()
        run = run_lua(sandbox, script, *args())
        if not run.crashed() and run.returncode != 0:
            raise Failure("%s: the Lua script failed (exit %d):\n%s" % (name, run.returncode, run.log))
        done = judge(run)
        check(done or run.returncode != 0, "%s: exited normally without finishing:\n%s" % (name, run.log))
        if done:
            note = "" if run.returncode == 0 else ", Ardour aborted after the work was done (exit %d)" % run.returncode
            print("%s: done in %.1f s, try %d%s" % (name, time.monotonic() - started, attempt, note))
            return run
        print("%s: try %d died inside Ardour (exit %d); last lines:\n  %s"
              % (name, attempt, run.returncode, "\n  ".join(run.log.strip().splitlines()[-6:])))
    raise Failure("%s: Ardour died in each of %d tries" % (name, TRIES))


def finished(run):
    return "closed" in run.facts


# The plug-in's state as Ardour stores it: base64 of a VST3 preset stream ("VST3", version,
# class id, offset of the chunk list; the chunks; "List" with id, offset and size of each).
# The "Comp" chunk is JUCE's component state: the plug-in's blob, then JUCE's private data.

def vst3_chunk_text(session_file):
    with open(session_file, encoding="utf-8") as f:
        root = ElementTree.parse(f).getroot()
    found = [p for p in root.iter("Processor") if p.get("type") == "vst3" and p.get("name") == PLUGIN_NAME]
    check(len(found) == 1, "expected one %s processor in the session file, found %d" % (PLUGIN_NAME, len(found)))
    chunk = found[0].find("vst3/chunk")
    check(chunk is not None and chunk.text, "Ardour saved no state chunk for the plug-in")
    return chunk.text.strip()


def split_preset(stream):
    check(stream[:4] == b"VST3" and len(stream) >= 48, "the saved state is not a VST3 preset stream")
    class_id = stream[8:40].decode("ascii")
    (list_offset,) = struct.unpack_from("<q", stream, 40)
    check(stream[list_offset:list_offset + 4] == b"List", "the saved state has no chunk list")
    (count,) = struct.unpack_from("<i", stream, list_offset + 4)
    chunks = []
    for i in range(count):
        entry = list_offset + 8 + i * 20
        chunk_id = stream[entry:entry + 4]
        offset, size = struct.unpack_from("<qq", stream, entry + 4)
        chunks.append((chunk_id, stream[offset:offset + size]))
    return class_id, chunks


def join_preset(stream, chunks):
    body = bytearray(stream[:40] + bytes(8))
    entries = []
    for chunk_id, data in chunks:
        entries.append((chunk_id, len(body), len(data)))
        body += data
    struct.pack_into("<q", body, 40, len(body))
    body += b"List" + struct.pack("<i", len(entries))
    for chunk_id, offset, size in entries:
        body += chunk_id + struct.pack("<qq", offset, size)
    return bytes(body)


def split_juce_state(component):
    check(len(component) >= 8, "the component state is too short")
    magic, length = struct.unpack_from("<Ii", component, 0)
    check(magic == JUCE_XML_MAGIC, "the component state does not start with JUCE's XML magic")
    check(component[8 + length:9 + length] == b"\0", "the plug-in's XML is not followed by a zero byte")
    text = component[8:8 + length].decode("utf-8")
    return ElementTree.fromstring(text), component[9 + length:]


def join_juce_state(state, rest):
    text = ('<?xml version="1.0" encoding="UTF-8"?> ' + ElementTree.tostring(state, encoding="unicode")).encode()
    return struct.pack("<Ii", JUCE_XML_MAGIC, len(text)) + text + b"\0" + rest


def component_of(chunks):
    components = [data for chunk_id, data in chunks if chunk_id == b"Comp"]
    check(len(components) == 1, "the saved state has no component chunk")
    return components[0]


def read_plugin_state(session_file):
    """The plug-in's own state XML as Ardour last saved it, and the preset's class id."""
    class_id, chunks = split_preset(base64.b64decode(vst3_chunk_text(session_file)))
    state, _ = split_juce_state(component_of(chunks))
    return class_id, state


def volume_of(state):
    check(state.tag == "LumbraState", "the plug-in's state root is %r" % state.tag)
    params = [p for p in state.iter("PARAM") if p.get("id") == "volume"]
    check(len(params) == 1, "the plug-in's state has no volume")
    return float(params[0].get("value"))


def set_library_path(session_file, path):
    """Gives the saved plug-in state another library folder, the way a session saved on
    another machine would carry one; Ardour hands it to the plug-in when it loads."""
    old = vst3_chunk_text(session_file)
    stream = base64.b64decode(old)
    _, chunks = split_preset(stream)
    for i, (chunk_id, data) in enumerate(chunks):
        if chunk_id == b"Comp":
            state, rest = split_juce_state(data)
            state.set("libraryPath", path)
            chunks[i] = (chunk_id, join_juce_state(state, rest))
    new = base64.b64encode(join_preset(stream, chunks)).decode("ascii")
    with open(session_file, encoding="utf-8") as f:
        text = f.read()
    check(text.count(old) == 1, "the state chunk is not unique in the session file")
    with open(session_file, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new))


def read_float_wav(path):
    """(channels, rate, samples) of a WAVE_FORMAT_IEEE_FLOAT file, which the wave module
    does not read."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", "%s is not a WAV file" % path)
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        chunk_id, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        check(len(body) == size, "%s is cut short" % path)
        if chunk_id == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif chunk_id == b"data":
            samples = array.array("f", body)
        position += 8 + size + (size & 1)
    check(fmt is not None and samples is not None, "%s has no format or no data" % path)
    tag, channels, rate, _, _, bits = fmt
    check(tag == 3 and bits == 32, "%s is not 32-bit float (format %d, %d bits)" % (path, tag, bits))
    return channels, rate, samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True, help="the built .vst3 bundle")
    parser.add_argument("--version", required=True, help="the version the plug-in must report")
    options = parser.parse_args()

    if not os.access(SCANNER, os.X_OK) or shutil.which(LUA_SESSION) is None:
        print("Ardour 7 is not installed (scripts/setup installs the 'ardour' package); skipping")
        return SKIP
    if not os.path.isdir(options.bundle):
        print("no bundle at %s: build VorlaPluginBeta_VST3 first" % options.bundle)
        return 1

    here = os.path.dirname(os.path.abspath(__file__))
    root = tempfile.mkdtemp(prefix="vorla-ardour-")
    sandbox = Sandbox(root)
    started = time.monotonic()
    try:
        sandbox.install(options.bundle)
        sandbox.install_export_preset()

        info = scan(sandbox)
        check_identity(info, options.version)
        print("scanner: %s by %s, %s, %s, %s in / %s out" % (info["name"], info["vendor"], info["category"],
                                                            info["version"], info["n_inputs"], info["n_outputs"]))

        def fresh_session():
            shutil.rmtree(sandbox.session, ignore_errors=True)

        created = step("create", sandbox, os.path.join(here, "create_session.lua"), lambda: [sandbox.session, SESSION],
                       fresh_session, finished)
        check(created.fact("backend") == "Dummy", "Ardour runs on %r, not Dummy" % created.fact("backend"))
        check(created.fact("listed") == "%s|%s|Fx" % (PLUGIN_NAME, VENDOR),
              "Ardour lists the plug-in as %r" % created.fact("listed"))
        check(created.fact("plugin") == "%s|%s" % (PLUGIN_NAME, VENDOR),
              "the inserted plug-in calls itself %r" % created.fact("plugin"))
        # JUCE's wrapper adds a host bypass switch beside the plug-in's one parameter.
        parameters = [p.split("|") for p in created.facts.get("parameter", [])]
        own = [p for p in parameters if not (p[0] == "Bypass" and p[5] == "true")]
        check(len(own) == 1 and own[0][0] == "Volume" and [float(v) for v in own[0][1:5]] == [0.0, 1.0, 1.0, 1.0],
              "parameters (name, min, max, default, value, toggle): %r" % parameters)
        check(abs(float(created.fact("tempo")) - TEMPO) < 0.001, "the tempo is %s" % created.fact("tempo"))
        rolled = int(created.fact("rolled"))
        check(rolled >= SAMPLE_RATE, "the transport moved %d samples instead of a second" % rolled)
        check(created.fact("saved") == "0", "saving failed with %s" % created.fact("saved"))
        print("create: volume parameter 0..1 default 1 as the value; tempo %d; rolled %d samples" % (TEMPO, rolled))

        class_id, state = read_plugin_state(sandbox.session_file)
        check(class_id == info["uid"], "the saved state is for class %s, not %s" % (class_id, info["uid"]))
        check(same(volume_of(state), SAVED_VOLUME), "the saved state holds volume %s" % volume_of(state))
        check(state.get("libraryPath"), "the saved state has no library folder")

        library = os.path.join(sandbox.home, "Sample Libraries", "Bibliothèque & Drums")
        os.makedirs(library)
        check(state.get("libraryPath") != library, "the default library folder is the one meant to differ")
        set_library_path(sandbox.session_file, library)
        edited = os.path.join(root, "edited.ardour")
        shutil.copyfile(sandbox.session_file, edited)

        reloaded = step("reload", sandbox, os.path.join(here, "reload_session.lua"),
                        lambda: [sandbox.session, SESSION, CHANGED_VOLUME],
                        lambda: shutil.copyfile(edited, sandbox.session_file), finished)
        check(reloaded.facts.get("chain", [])[:2] == ["Vorla|0|ACE Noise", "Vorla|1|" + PLUGIN_NAME],
              "the reloaded track's plug-ins: %r" % reloaded.facts.get("chain"))
        check(same(reloaded.fact("volume"), SAVED_VOLUME), "the reloaded volume is %s" % reloaded.fact("volume"))
        check(abs(float(reloaded.fact("tempo")) - TEMPO) < 0.001, "the reloaded tempo is %s" % reloaded.fact("tempo"))
        check(int(reloaded.fact("rolled")) >= SAMPLE_RATE // 10, "the transport moved only %s samples" % reloaded.fact("rolled"))
        check(reloaded.fact("saved") == "0", "saving failed with %s" % reloaded.fact("saved"))

        # Written anew by the plug-in (the changed volume shows it is not the old chunk):
        # the library folder it was given on load must come back.
        _, state = read_plugin_state(sandbox.session_file)
        check(same(volume_of(state), CHANGED_VOLUME), "the second save holds volume %s" % volume_of(state))
        check(state.get("libraryPath") == library,
              "the library folder came back as %r, not %r" % (state.get("libraryPath"), library))
        print("reload: volume %g restored; library folder %r survived load and save" % (SAVED_VOLUME, library))

        renders = os.path.join(root, "renders")
        os.makedirs(renders)
        pending = ["without-plugin", "with-plugin"]

        def wav(name):
            return os.path.join(renders, name + ".wav")

        def drop_unfinished():
            for name in pending:
                if os.path.exists(wav(name)):
                    os.remove(wav(name))

        def rendered(run):
            # A render counts once Ardour reported it and its file reads back whole, even
            # if Ardour died later in the same process; a retry does only what is left.
            for report in run.facts.get("exported", []):
                name, succeeded = report.split("|")
                check(succeeded == "true", "Ardour reports the %s render as failed" % name)
                try:
                    read_float_wav(wav(name))
                except (Failure, OSError):
                    if run.returncode == 0:
                        raise
                    continue  # the abort hit before the file was closed
                if name in pending:
                    pending.remove(name)
            return not pending and (run.returncode != 0 or finished(run))

        exported = step("export", sandbox, os.path.join(here, "export_session.lua"),
                        lambda: [sandbox.session, SESSION, renders, EXPORT_PRESET_ID, RENDER_SECONDS] + pending,
                        drop_unfinished, rendered)
        check(same(exported.fact("volume"), CHANGED_VOLUME), "the export loaded volume %s" % exported.fact("volume"))
        expected_samples = RENDER_SECONDS * SAMPLE_RATE
        for name in ("without-plugin", "with-plugin"):
            channels, rate, samples = read_float_wav(wav(name))
            check((channels, rate) == (2, SAMPLE_RATE), "%s: %d channels at %d Hz" % (name, channels, rate))
            frames = len(samples) // channels
            check(frames == expected_samples, "%s: %d frames, expected %d" % (name, frames, expected_samples))
            peak = max(abs(s) for s in samples)
            if name == "without-plugin":
                # ACE Noise at -18 dBFS reaches the master bus when our plug-in is off.
                check(peak > 0.05, "without the plug-in the render is silent (peak %g): the render path is broken" % peak)
            else:
                nonzero = sum(1 for s in samples if s != 0.0)
                check(nonzero == 0, "with the plug-in %d samples are not zero (peak %g)" % (nonzero, peak))
        print("export: %d s rendered offline; noise without the plug-in, exact silence through it" % RENDER_SECONDS)
        print("passed in %.1f s" % (time.monotonic() - started))
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        if os.environ.get("VORLA_KEEP_TEST_HOME") is not None:
            print("kept %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
