#!/usr/bin/env python3
"""Writes the seed corpus of the replay fuzz target into the folder given as
the argument: small plot files, sound and damaged, each after one byte that
chooses the display mode."""
import os
import struct
import sys


def window(x0, y0, x1, y1):
    return struct.pack("<hffff", 32000, x0, y0, x1, y1)


def colour(c):
    return struct.pack("<hh", 32001, c)


def pen(code, x, y):
    return struct.pack("<hff", code, x, y)


END = struct.pack("<h", -32767)
nan, inf = float("nan"), float("inf")
box = window(0, 0, 10, 8) + colour(3) + pen(3, 1, 1) + pen(2, 9, 1) + pen(2, 9, 7) + pen(2, 1, 1)

seeds = {
    "box": box + END,
    "relative-and-origin": window(0, 0, 10, 8) + pen(3, 2, 2) + pen(12, 3, 0) + pen(-12, 0, 3) + pen(2, 1, 1)
    + pen(13, -1, -1) + pen(-3, 5, 5) + pen(2, 0, 0) + END,
    "colours": window(-5, -5, 5, 5) + b"".join(colour(c) + pen(2, c / 50.0, 1) for c in range(0, 300, 37)) + END,
    "far-points": window(0, 0, 10, 8) + pen(2, 1e30, -1e30) + pen(2, nan, inf) + pen(12, -inf, 3) + END,
    "close-recorded": window(0, 0, 10, 8) + pen(999, 0, 0) + pen(2, 5, 5) + END,
    "tiny-window": window(0, 0, 1e-30, 1e-30) + pen(2, 5, 5) + END,
    "flipped-window": window(10, 8, 0, 0) + pen(3, 1, 1) + pen(2, 9, 7) + END,
    "bad-window": window(nan, 0, 10, 8) + END,
    "no-end": box,
    "cut": (box + END)[:-5],
    "junk-after-end": box + END + b"junk",
}

out = sys.argv[1] if len(sys.argv) > 1 else "replay-seeds"
os.makedirs(out, exist_ok=True)
for i, (name, data) in enumerate(seeds.items()):
    with open(os.path.join(out, name + ".grf"), "wb") as f:
        f.write(bytes([i % 10]) + data)
