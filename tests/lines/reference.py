"""A plain model of the shaded-line programs: the dump after N frames (kbhit calls).

Usage: reference.py FRAMES OUT.bin"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import vga  # noqa: E402


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def shadeline(video, x1, c1, x2, c2, y):
    length = x2 - x1 + 1
    if length <= 0:
        return
    span = c2 - c1 + 1
    acc = (c1 * 256) & 0xFFFF
    step = trunc_div(span * 256, length) & 0xFFFF
    for k in range(length):
        video[y * 320 + x1 + k] = (acc >> 8) & 0xFF
        acc = (acc + step) & 0xFFFF


def dump(frames):
    rand = vga.Rand()
    video = bytearray(64000)
    for _ in range(frames):
        col = rand() % 256
        for i in range(200):
            shadeline(video, 0, 0, 319 - i, col, i)
    return bytes(video) + vga.default_palette()


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as f:
        f.write(dump(int(sys.argv[1])))
