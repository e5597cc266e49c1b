#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_channel_frames into corpus/channel_frames.

An input is one byte that chooses the size of the pieces the stream arrives in (value + 1),
then the stream: frames as webview/linux/ChannelFrames.h lays them out (a little-endian 32-bit
length counting the type byte, the type, the body; u32/u64 little-endian, strings as a u32
length and their bytes). Run it again after a change of the frame layout.
"""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent
out = here / "corpus" / "channel_frames"


def u32(value):
    return struct.pack("<I", value)


def u64(value):
    return struct.pack("<Q", value)


def text(value):
    data = value if isinstance(value, bytes) else value.encode()
    return u32(len(data)) + data


def frame(kind, body=b""):
    return u32(len(body) + 1) + bytes([kind]) + body


ROOT = "juce://juce.backend/"
seeds = {
    # helper -> plug-in
    "ready": frame(101, u64(0x4c00007)),
    "request": frame(102, u32(1) + text(ROOT + "api/library.json?v=2#top")),
    "message": frame(103, text('{"eventId":"setVolume","payload":{"volume":0.5}}') + text(ROOT)),
    "invoke": frame(103, text('{"eventId":"__juce__invoke","payload":{"name":"getWaveformPeaks",'
                              '"params":["p\u00e9",1],"resultId":3}}') + text(ROOT + "index.html")),
    "load-events": frame(104, u32(1) + text(ROOT)) + frame(104, u32(2) + text(ROOT)),
    "failure-refused-released": frame(105, text("the page's web process crashed"))
    + frame(106, text("https://example.invalid/")) + frame(107, u32(9)),
    # plug-in -> helper
    "start-navigate-evaluate": frame(1, text("window.x=1;")) + frame(2, text(ROOT))
    + frame(3, text('(function(){})();')),
    "response": frame(4, u32(1) + u32(200) + u32(2) + text("Content-Type") + text("audio/ogg")
                      + text("Content-Length") + text("4") + b"OggS"),
    "unload-quit-release": frame(5) + frame(6) + frame(7, u32(3)),
    # what must be refused
    "bad-utf8": frame(102, u32(2) + text(ROOT.encode() + b"\xc0\xaf\xed\xa0\x80\xff")),
    "many-headers": frame(4, u32(1) + u32(200) + u32(0xFFFFFFFF) + text("a")),
    "short-string": frame(106, u32(64) + b"abc"),
    "huge-length": u32(0x20000001) + bytes([4]) + b"\0" * 8,
}

out.mkdir(parents=True, exist_ok=True)
for name, stream in seeds.items():
    for chunk in (0, 255):
        (out / f"{name}-{chunk + 1}").write_bytes(bytes([chunk]) + stream)
