#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_state_blob into corpus/state_blob.

Each seed is a state blob as a host hands it back: JUCE's copyXmlToBinary framing (magic
number, length, one line of XML, a zero byte) around what this plug-in saves, and variations
that reach each of the reader's rules. seed01 is byte for byte the processor's own blob for
volume 0.4 and the folder /home/user/Music/Lumbra/Library (tests/plugin/ProjectStateTests.cpp
checks that), so the framing here stays JUCE's; seed19 is the Windows build's own blob for the
folder C:\\Users\\user\\Music\\Lumbra\\Library.

    fuzz/make_state_blob_seeds.py      # rewrites fuzz/corpus/state_blob
"""
import pathlib
import struct

MAGIC = 0x21324356
HEADER = '<?xml version="1.0" encoding="UTF-8"?> '


def frame(xml: bytes, counted=None) -> bytes:
    return struct.pack('<II', MAGIC, len(xml) if counted is None else counted) + xml + b'\0'


def state(path: str = '/home/user/Music/Lumbra/Library', value: str = '0.3999999761581421') -> bytes:
    return (HEADER + f'<LumbraState libraryPath="{path}"><PARAM id="volume" value="{value}"/></LumbraState>').encode()


seeds = [
    frame(state()),
    frame(state(value='nan')),
    frame(state(value='1e999')),
    frame(state(value='-0.5')),
    frame(state(path='')),
    frame(state(path='relative/Library')),
    frame(state(path='/home/user/Caf\U0010ffe9')),                    # the path text of a Latin-1 byte
    frame(state(path='/home/user/&#xD800;&amp;&lt;&#1114112;')),        # entities, one beyond Unicode
    frame(state(path='/home/user/&x;&#x')),
    frame((HEADER + '<LumbraState/>').encode()),
    frame((HEADER + '<!DOCTYPE a [<!ENTITY x "&x;&x;">]><a b="&x;"/>').encode()),
    frame(('<a>' * 40 + '</a>' * 40).encode()),
    frame((HEADER + '<LumbraState><?x?></LumbraState>').encode()),
    frame(state(), counted=20),                                       # the length cuts the text
    frame(state(), counted=0xFFFFFFFF),                               # the length runs past the blob
    frame(state())[:30],                                              # a blob cut short
    struct.pack('<II', MAGIC + 1, 4) + b'<a/>\0',                      # another magic number
    frame(b'\xc3(<a b="\xff"/>'),                                      # not UTF-8
    frame(state(path='C:\\Users\\user\\Music\\Lumbra\\Library')),          # the Windows processor's own blob
]

folder = pathlib.Path(__file__).resolve().parent / 'corpus' / 'state_blob'
folder.mkdir(parents=True, exist_ok=True)
for old in folder.glob('seed*'):
    old.unlink()
for number, seed in enumerate(seeds, start=1):
    (folder / f'seed{number:02d}').write_bytes(seed)
print(f'{len(seeds)} seeds in {folder}')
