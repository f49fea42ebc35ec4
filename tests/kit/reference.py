"""A plain model of palettecycle: the dump after KEY frames (the key arrives at the
KEY-th kbhit call, which ends the program).

The picture: pixel (x, y) holds 1 + (d >> 5) mod 255, where d = dx^2 + dy^2, dx = x - 160 and
dy = (y - 100) * 6 / 5 rounded towards zero. The colours: a cycle of 255, colour t being
(ramp(t), ramp(t + 85), ramp(t + 170)) with ramp climbing 0..62 and back over 255 steps.
Frame n (from 1) loads entry e (1..255) with colour (e - 1 - (n - 1)) mod 255; entry 0 keeps
what mode 13h loaded.

Usage: reference.py KEY OUT.bin"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import vga  # noqa: E402

CYCLE = 255


def ramp(t):
    v = (t % CYCLE) * 126 // CYCLE
    return v if v < 63 else 126 - v


def towards_zero(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def dump(key):
    video = bytearray(64000)
    for y in range(200):
        dy = towards_zero((y - 100) * 6, 5)
        for x in range(320):
            dx = x - 160
            video[y * 320 + x] = 1 + ((dx * dx + dy * dy) >> 5) % CYCLE
    dac = bytearray(vga.default_palette())
    shift = -(key - 1)
    for e in range(1, 256):
        t = (e - 1 + shift) % CYCLE
        dac[3 * e:3 * e + 3] = bytes([ramp(t), ramp(t + 85), ramp(t + 170)])
    return bytes(video) + bytes(dac)


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as f:
        f.write(dump(int(sys.argv[1])))
