"""A plain model of the shaded-line programs: the dump after N frames (kbhit calls), or what a
counted run counts in each of them.

Usage: reference.py FRAMES OUT.bin
       reference.py --counts PROGRAM FRAMES OUT.csv"""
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
    return length


def dump(frames):
    rand = vga.Rand()
    video = bytearray(64000)
    for _ in range(frames):
        col = rand() % 256
        for i in range(200):
            shadeline(video, 0, 0, 319 - i, col, i)
    return bytes(video) + vga.default_palette()


def counts(program, frames):
    """The CSV rows: every version stores each pixel of its lines once; shadeline1 does it
    with a library call (drawpixel) per pixel. Frame 1 also sets mode 13h: a BIOS call,
    through the library."""
    rand = vga.Rand()
    video = bytearray(64000)
    lines = ["frame,video_written,video_read,port_writes,port_reads,bios_calls,library_calls"]
    for frame in range(1, frames + 1):
        col = rand() % 256
        written = sum(shadeline(video, 0, 0, 319 - i, col, i) for i in range(200))
        calls = (written if program == "shadeline1" else 0) + (frame == 1)
        lines.append(f"{frame},{written},0,0,0,{int(frame == 1)},{calls}")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    if sys.argv[1] == "--counts":
        with open(sys.argv[4], "w") as f:
            f.write(counts(sys.argv[2], int(sys.argv[3])))
    else:
        with open(sys.argv[2], "wb") as f:
            f.write(dump(int(sys.argv[1])))
