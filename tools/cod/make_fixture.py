#!/usr/bin/env python3
"""Writes an encrypted document (".cod") from an RTF file with a second, independent
implementation of the format, so that the program's reader is tested against a file it did
not write itself. The content keys come from os.urandom.

    tools/cod/make_fixture.py PASSWORD IN.rtf OUT.cod
"""
import os
import sys

M = 0xFFFF
HASH_KEY = bytes.fromhex('d296fc8ead65dfde93989fca6c7226d9')
SIGNATURE = b'987D Ttcad'


class Pc1:
    """The PC1 stream cipher with a 128-bit key, written from its published description."""

    def __init__(self, key):
        self.key = list(key)
        self.si = 0
        self.x1a2 = 0

    def _round(self, words, i):
        dx = (self.x1a2 + i) & M
        ax = words[i]
        cx = 0x015A
        bx = 0x4E35
        ax, self.si = self.si, ax
        ax, dx = dx, ax
        if ax:
            ax = (ax * bx) & M
        ax, cx = cx, ax
        if ax:
            ax = (ax * self.si) & M
            cx = (ax + cx) & M
        ax, self.si = self.si, ax
        ax = (ax * bx) & M
        dx = (cx + dx) & M
        ax = (ax + 1) & M
        self.x1a2 = dx
        words[i] = ax
        return ax ^ dx

    def keystream(self):
        words = [0] * 8
        inter = 0
        for i in range(8):
            word = self.key[2 * i] * 256 + self.key[2 * i + 1]
            words[i] = word if i == 0 else words[i - 1] ^ word
            inter ^= self._round(words, i)
        return (inter >> 8) ^ (inter & 0xFF)

    def feed(self, byte):
        self.key = [k ^ byte for k in self.key]

    def encipher(self, byte):
        k = self.keystream()
        self.feed(byte)
        return byte ^ k


def digest(data):
    state = Pc1(HASH_KEY)
    out = [0] * 16
    pos = 0
    for b in data:
        out[pos] = state.keystream()
        state.feed(b)
        pos = (pos + 1) & 15
    for _ in range(160):
        before = out[pos]
        out[pos] = state.keystream()
        state.feed(before)
        pos = (pos + 1) & 15
    return bytes(out)


class Envelope:
    def __init__(self, key1, key2):
        self.first = Pc1(key1)
        self.second = Pc1(key2)
        self.checksum = [0] * 16
        self.pos = 0

    def encrypt(self, data):
        once = []
        for b in data:
            self.checksum[self.pos] ^= b
            self.pos = (self.pos + 1) & 15
            once.append(self.first.encipher(b))
        return bytes(self.second.encipher(b) for b in once)


def write(password, rtf):
    p = digest(password.encode('utf-8'))
    for _ in range(2048):
        p = digest(p)
    key1, key2 = digest(os.urandom(16)), digest(os.urandom(16))
    keys = Envelope(p, p).encrypt(key1 + key2)
    content = Envelope(key1, key2)
    body = content.encrypt(rtf)
    trailer = content.encrypt(digest(bytes(content.checksum)))
    return SIGNATURE + keys + body + trailer


if __name__ == '__main__':
    password, source, target = sys.argv[1:4]
    with open(source, 'rb') as f:
        data = f.read()
    with open(target, 'wb') as f:
        f.write(write(password, data))
