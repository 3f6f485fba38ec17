#!/usr/bin/env python3
"""Writes the seed corpus of the stream fuzz target: small ZEKO files, sound
and damaged, one per file, into the folder given as the argument."""
import os
import struct
import sys


def tag(kind, len_struct, len_data, sync=b"S", machine=b"6"):
    return struct.pack("<cchii", sync, machine, kind, len_struct, len_data)


def record(kind, body, data=b"", machine=b"6"):
    return tag(kind, len(body), len(data), machine=machine) + body + data


def trace(samples):
    body = bytearray(64)
    body[0:3] = b"unk"
    body[4:8] = b"ABCD"
    body[9:10] = b"z"
    body[22:23] = b"s"
    struct.pack_into("<i", body, 28, len(samples))
    data = struct.pack("<%dh" % len(samples), *samples)
    return record(7, bytes(body), data)


def muxdata(letter, data, len_data=0):
    body = bytearray(32)
    body[0:3] = b"unk"
    body[20:21] = letter
    return tag(6, 32, len_data) + bytes(body) + data


seeds = {
    "empty": b"",
    "one-trace": trace(list(range(-50, 50))),
    "two-traces-and-feature": trace([1, 2, 3]) + trace([4] * 40) + record(10, bytes(48)),
    "block-1016": record(7, bytes(64), bytes(952)),
    "type6-to-eof": muxdata(b"s", bytes(1000)),
    "type6-unknown-letter": muxdata(b"q", bytes(100)),
    "type6-short-header": tag(6, 10, 0) + bytes(16),
    "foreign-machine": record(12, bytes(18), machine=b"3") + record(12, bytes(18), b"xy", machine=b"3"),
    "no-data-structures": b"".join(record(k, bytes(n)) for k, n in [(1, 12), (3, 4), (20, 8), (0, 0)]),
    "big-block-skipped": record(7, bytes(64), bytes(3000)) + record(10, bytes(48)),
    "sync-byte-wrong": b"X" + trace([1])[1:],
    "truncated-tag": trace([1, 2]) + tag(7, 64, 0)[:5],
    "truncated-block": trace(list(range(30)))[:80],
    "negative-length": tag(7, -64, 0) + bytes(64),
    "oversized-length": tag(7, 64, 1 << 30) + bytes(64),
}

out = sys.argv[1] if len(sys.argv) > 1 else "stream-seeds"
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name + ".dmx"), "wb") as f:
        f.write(data)
