#!/usr/bin/env python3
"""Writes the seed files of fuzz_Sound into the folder given: RIFF WAVE images (first byte 0)
of the formats the players take and a few damaged ones, and sound-scheme files (first byte 1)
holding such waves, deflated, under event names."""
import os
import struct
import sys
import zlib


def chunk(cid, body):
    return cid + struct.pack('<I', len(body)) + body + (b'\0' if len(body) & 1 else b'')


def fmt(channels, rate, bits, tag=1):
    align = channels * bits // 8
    return chunk(b'fmt ', struct.pack('<HHIIHH', tag, channels, rate, rate * align, align, bits))


def riff(chunks, form=b'WAVE'):
    return b'RIFF' + struct.pack('<I', len(chunks) + 4) + form + chunks


def wave(channels, rate, bits, count, extra=b''):
    return riff(fmt(channels, rate, bits) + extra + chunk(b'data', bytes([0x40]) * (count * channels * bits // 8)))


def element(name, payload):
    return struct.pack('<I', 2 + len(name) + len(payload)) + b'\0' + bytes([len(name)]) + name + payload


def sound(event, image):
    return element(b'SOUND', element(b'EVENT', event) + element(b'WAVE', zlib.compress(image)))


def scheme(elements):
    return struct.pack('<I', 0xAFE54C04) + elements


good = wave(1, 8000, 8, 64)
waves = {
    'mono8': good,
    'stereo16': wave(2, 44100, 16, 32),
    'list_chunk': wave(1, 22050, 16, 16, chunk(b'LIST', b'INFOISFT' + struct.pack('<I', 4) + b'test')),
    'odd_chunk': wave(1, 8000, 8, 7, chunk(b'junk', b'abc')),
    'adpcm': riff(fmt(1, 8000, 4, tag=2) + chunk(b'data', b'\0' * 32)),
    'short_fmt': riff(chunk(b'fmt ', b'\1\0\1\0') + chunk(b'data', b'\0' * 8)),
    'data_first': riff(chunk(b'data', b'\0' * 8) + fmt(1, 8000, 8)),
    'cut': good[:30],
    'long_riff': b'RIFF' + struct.pack('<I', 0x7FFFFFF0) + good[8:],
}
schemes = {
    'two_sounds': scheme(sound(b'NEWDOC', good) + sound(b'SAVE', waves['stereo16'])),
    'broken_deflate': scheme(element(b'SOUND', element(b'EVENT', b'OPEN') + element(b'WAVE', b'\x78\x9c\xff\xff'))),
    'no_wave': scheme(element(b'SOUND', element(b'EVENT', b'CLOSE'))),
    'nested_cut': scheme(sound(b'PRINT', good))[:-5],
}
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for name, data in waves.items():
    with open(os.path.join(folder, 'wave_' + name), 'wb') as f:
        f.write(b'\0' + data)
for name, data in schemes.items():
    with open(os.path.join(folder, 'scheme_' + name), 'wb') as f:
        f.write(b'\1' + data)
