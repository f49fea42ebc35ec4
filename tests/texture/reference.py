#!/usr/bin/env python3
"""An independent model of the texture programs (twirl, pyramid), written from their
described behaviour rather than from our C++, to check the programs' dumps byte for byte.

It models the screen after mode 13h (all zero), the texture file loading (768 palette
bytes, then 65535 texels; the last texel stays 0), the DAC after the palette upload (6-bit
values), the edge walker and span drawer of the texture mapper, and both programs' frames,
with keys arriving as the host's --keys option schedules them.

  reference.py --bin DIR --data DIR      run the built programs and compare their dumps
  ... --part K/N                        only part K of N (from 1), the parts about equally long
  reference.py --data DIR --hash ...     print the FNV-1a hash of a modelled dump
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import vga  # noqa: E402

EMPTY = -16000
MASK32 = 0xFFFFFFFF


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


class Machine:
    def __init__(self, tmap_bytes, clock=None):
        data = tmap_bytes[:768 + 65535]
        pal = bytearray(768)
        pal[:min(len(data), 768)] = data[:768]
        pic = bytearray(65536)
        tex = data[768:]
        pic[:len(tex)] = tex
        self.screen = vga.Screen()
        self.dac = bytes(b & 63 for b in pal)
        self.texture = bytes(pic)
        self.table = [[0] * 6 for _ in range(200)]  # startx endx x1 y1 x2 y2
        self.isin = []
        self.icos = []
        for i in range(360):
            a = (i / 180.0) * 3.1415
            self.isin.append(int(256.0 * math.sin(a)))
            self.icos.append(int(256.0 * math.cos(a)))
        self.rand_state = 1
        self.clock = clock

    # -- run time --------------------------------------------------------------------------
    def srand(self, seed):
        self.rand_state = seed & 0xFFFF

    def rand(self):
        self.rand_state = (self.rand_state * 22695477 + 1) & MASK32
        return (self.rand_state >> 16) & 0x7FFF

    def dump(self):
        return self.screen.bytes() + self.dac

    # -- the texture mapper ----------------------------------------------------------------
    def tmapline(self, x1, tx1, ty1, x2, tx2, ty2, y):
        if x1 > x2:
            x1, x2, tx1, tx2, ty1, ty2 = x2, x1, tx2, tx1, ty2, ty1
        length = s16(x2 - x1 + 1)
        if length <= 0:
            return
        deltax = s16(tx2 - tx1 + 1)
        deltay = s16(ty2 - ty1 + 1)
        xincr = tdiv(deltax * 256, length) & 0xFFFF
        yincr = tdiv(deltay * 256, length) & 0xFFFF
        p0 = (((ty1 * 256) & 0xFFFF) << 16) | ((tx1 * 256) & 0xFFFF)
        s = (yincr << 16) | xincr
        assert 0 <= y < 200 and 0 <= x1 and x1 + length <= 320, "span off the screen"
        self.screen.run(y, x1, x1 + length - 1, (texels, self.texture, p0, s))

    def tpolyline(self, x1, y1, tx1, ty1, x2, y2, tx2, ty2):
        if y1 == y2:
            return
        if y2 < y1:
            x1, y1, tx1, ty1, x2, y2, tx2, ty2 = x2, y2, tx2, ty2, x1, y1, tx1, ty1
        h = y2 - y1
        m = tdiv((x2 - x1) * 256, h)
        xs = tdiv((tx2 - tx1) * 256, h)
        ys = tdiv((ty2 - ty1) * 256, h)
        # Row y1 + j holds the position after j steps and the texture point after j - 1;
        # rows off the table are stepped over in one go.
        first = max(y1 + 1, 0)
        j = first - y1
        x = x1 * 256 + j * m
        xc = tx1 * 256 + (j - 1) * xs
        yc = ty1 * 256 + (j - 1) * ys
        table = self.table
        for y in range(first, min(y2, 199) + 1):
            rec = table[y]
            if rec[0] == EMPTY:
                rec[0], rec[2], rec[3] = s16(x >> 8), s16(xc >> 8), s16(yc >> 8)
            else:
                rec[1], rec[4], rec[5] = s16(x >> 8), s16(xc >> 8), s16(yc >> 8)
            x += m
            xc += xs
            yc += ys

    def texturedpoly(self, verts):
        for rec in self.table:
            rec[0] = rec[1] = EMPTY
        n = len(verts)
        for i in range(1, n):
            self.tpolyline(*verts[i - 1], *verts[i])
        if n >= 1:
            self.tpolyline(*verts[n - 1], *verts[0])
        for row in range(200):
            rec = self.table[row]
            if rec[0] == EMPTY:
                continue
            if rec[1] == EMPTY:
                rec[1] = rec[0]
            self.tmapline(rec[0], rec[2], rec[3], rec[1], rec[4], rec[5], row)


def texels(k0, k1, tex, p0, s):
    """Span pixels k0..k1-1: pixel k samples P0 + k * S modulo 2^32, texture row in bits
    24..31, column in bits 8..15."""
    if s == 0:
        return bytes([tex[((p0 >> 16) & 0xFF00) | ((p0 >> 8) & 0xFF)]]) * (k1 - k0)
    return bytes(tex[((p >> 16) & 0xFF00) | ((p >> 8) & 0xFF)] for p in range(p0 + k0 * s, p0 + k1 * s, s))


class Keys:
    """The host's --keys: a key becomes waiting at each listed kbhit call; once all have
    arrived and been read, one is always waiting."""

    def __init__(self, calls):
        self.calls = list(calls)
        self.arrived = 0
        self.read = 0
        self.count = 0

    def kbhit(self):
        self.count += 1
        if self.arrived < len(self.calls) and self.calls[self.arrived] == self.count:
            self.arrived += 1
        if self.arrived == len(self.calls):
            return True
        return self.arrived > self.read

    def getch(self):
        self.read += 1


def rotate(m, px, py, rot):
    x = s16(px - 160)
    y = s16(py - 100)
    x2 = s16((x * m.icos[rot] - y * m.isin[rot]) >> 8)
    y2 = s16((x * m.isin[rot] + y * m.icos[rot]) >> 8)
    return s16(x2 + 160), s16(y2 + 100)


def twirl(m, keys):
    m.srand(m.clock & 0xFFFF)
    mypoly = [[0, 0, 0, 0], [319, 0, 255, 0], [319, 199, 255, 255], [0, 199, 0, 255], [0, 0, 0, 0], [0, 0, 0, 0]]
    rotatepoly = [[0, 0, 0, 0] for _ in range(6)]
    rotatectr, distancectr, distancedir = 0, 0, 10

    def quad():
        return [tuple(v) for v in rotatepoly[:4]]

    for v in range(4):
        rotatepoly[v][0], rotatepoly[v][1] = mypoly[v][0], mypoly[v][1]
    while True:  # phase 1
        d = distancectr
        corners = [(-d, -d), (d + 255, -d), (d + 255, d + 255), (-d, d + 255)]
        for v in range(4):
            rotatepoly[v][2], rotatepoly[v][3] = rotate(m, s16(corners[v][0]), s16(corners[v][1]), rotatectr)
        m.texturedpoly(quad())
        rotatectr = (rotatectr + 3) % 360
        distancectr = s16(distancectr + distancedir)
        if distancectr > 2048:
            distancedir = -10
        if distancectr < -1024:
            distancedir = 10
        if keys.kbhit():
            keys.getch()
            break

    def target():
        return (m.rand() % 256) * 20 - 2560

    for i in range(4):
        mypoly[i][2] = target()
        mypoly[i][3] = target()
    for v, (sx, sy) in enumerate([(0, 0), (240, 0), (240, 240), (0, 240)]):
        rotatepoly[v][2], rotatepoly[v][3] = sx, sy
    while True:  # phase 2
        for i in range(4):
            p, t = rotatepoly[i], mypoly[i]
            if p[2] < t[2]:
                p[2] += 20
            if p[2] > t[2]:
                p[2] -= 20
            if p[3] < t[3]:
                p[3] += 20
            if p[3] > t[3]:
                p[3] -= 20
            if p[2] == t[2] and p[3] == t[3]:
                t[2] = target()
                t[3] = target()
        m.texturedpoly(quad())
        if keys.kbhit():
            keys.getch()
            break

    for v, (x, y) in enumerate([(96, 36), (224, 36), (224, 164), (96, 164)]):
        mypoly[v][0], mypoly[v][1] = x, y
    for v, (sx, sy) in enumerate([(0, 0), (255, 0), (255, 255), (0, 255)]):
        rotatepoly[v][2], rotatepoly[v][3] = sx, sy
    while True:  # phase 3
        for v in range(4):
            rotatepoly[v][0], rotatepoly[v][1] = rotate(m, mypoly[v][0], mypoly[v][1], rotatectr)
        rotatectr = (rotatectr + 5) % 360
        m.texturedpoly(quad())
        if keys.kbhit():
            keys.getch()
            break

    mypoly = [[0, 0, 0, 0], [319, 0, 255, 0], [319, 99, 255, 127], [319, 199, 255, 255], [0, 199, 0, 255],
              [0, 99, 0, 127]]
    distancectr, distancedir = 0, 4
    while True:  # phase 4
        distancectr += distancedir
        if distancectr > 155:
            distancedir = -4
        if distancectr < 4:
            distancedir = 4
        mypoly[5][0] = distancectr
        mypoly[2][0] = 319 - distancectr
        m.texturedpoly([tuple(v) for v in mypoly])
        if keys.kbhit():
            keys.getch()
            break


def pyramid(m, keys):
    tris = [
        [[96, 36, 0, 0], [159, 99, 127, 127], [224, 36, 255, 0]],
        [[224, 36, 255, 0], [159, 99, 127, 127], [224, 164, 255, 255]],
        [[224, 164, 255, 255], [159, 99, 127, 127], [96, 164, 0, 255]],
        [[96, 164, 0, 255], [159, 99, 127, 127], [96, 36, 0, 0]],
    ]
    rotatectr = 0
    while True:
        for t in tris:
            m.texturedpoly([tuple(v) for v in t])
        rotatectr = (rotatectr + 7) % 360
        ax = tdiv(m.icos[rotatectr] * 20, 256) + 160
        ay = tdiv(m.isin[rotatectr] * 20, 256) + 100
        for t in tris:
            t[1][0], t[1][1] = ax, ay
        if keys.kbhit():
            keys.getch()
            break


def model(program, tmap_bytes, keys, clock=None):
    m = Machine(tmap_bytes, clock)
    {"twirl": twirl, "pyramid": pyramid}[program](m, Keys(keys))
    return m.dump()


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


# Runs checked against the built programs: pyramid after 1, 2 and 400 frames; twirl
# through all four phases, one frame each, a few frames each at two clocks, and many
# frames each (phase 1 past its zoom bound of 2050, phase 4 past 156).
CASES = [
    ("pyramid", [1], None),
    ("pyramid", [2], None),
    ("pyramid", [400], None),
    ("twirl", [1, 2, 3, 4], 1000),
    ("twirl", [3, 5, 8, 10], 1000),
    ("twirl", [2, 6, 9, 11], 86400 * 365 + 12345),
    ("twirl", [700, 1400, 1600, 2000], 1000),
]


def split(cases, parts):
    """The cases in parts of about equal work: each case costs the frames its model runs,
    and the costliest go first, each to the part with the least work so far."""
    load = [0] * parts
    out = [[] for _ in range(parts)]
    for case in sorted(cases, key=lambda c: -max(c[1])):
        k = load.index(min(load))
        out[k].append(case)
        load[k] += max(case[1])
    return out


def run_program(bindir, datadir, program, keys, clock):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "dump")
        args = [os.path.join(bindir, program), "--headless", "--data", datadir, "--dump", out,
                "--keys", ",".join(map(str, keys))]
        if clock is not None:
            args += ["--clock", str(clock)]
        proc = subprocess.run(args, capture_output=True, timeout=120)
        if proc.returncode != 0:
            return None, proc.stderr.decode(errors="replace").strip()
        with open(out, "rb") as f:
            return f.read(), ""


def describe_difference(got, want):
    for i, (a, b) in enumerate(zip(got, want)):
        if a != b:
            if i < 64000:
                return "first difference at pixel (%d, %d): program %d, model %d" % (i % 320, i // 320, a, b)
            return "first difference in the DAC at byte %d: program %d, model %d" % (i - 64000, a, b)
    return "lengths differ: program %d, model %d" % (len(got), len(want))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", help="directory of the built programs")
    ap.add_argument("--data", required=True, help="directory holding tmap.raw")
    ap.add_argument("--part", default="1/1", help="K/N: check part K of N equally long parts")
    ap.add_argument("--hash", nargs=3, metavar=("PROGRAM", "KEYS", "CLOCK"),
                    help="print the FNV-1a of the modelled dump (CLOCK '-' for none)")
    args = ap.parse_args()
    with open(os.path.join(args.data, "tmap.raw"), "rb") as f:
        tmap = f.read()
    if args.hash:
        program, keys, clock = args.hash
        keys = [int(k) for k in keys.split(",")]
        print(fnv1a(model(program, tmap, keys, None if clock == "-" else int(clock))))
        return 0
    if not args.bin:
        ap.error("--bin is needed to check the programs")
    try:
        part, parts = (int(v) for v in args.part.split("/"))
        assert 1 <= part <= parts
    except (ValueError, AssertionError):
        ap.error("--part needs K/N with 1 <= K <= N")
    failed = 0
    for program, keys, clock in split(CASES, parts)[part - 1]:
        name = "%s --keys %s%s" % (program, ",".join(map(str, keys)), "" if clock is None else " --clock %d" % clock)
        got, err = run_program(args.bin, args.data, program, keys, clock)
        want = model(program, tmap, keys, clock)
        if got is None:
            print("FAIL %s: the program failed: %s" % (name, err))
            failed += 1
        elif got != want:
            print("FAIL %s: %s" % (name, describe_difference(got, want)))
            failed += 1
        else:
            print("ok   %s (%s)" % (name, fnv1a(got)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
