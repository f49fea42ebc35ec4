"""A plain model of the polygon programs: the dump after N triangles (kbhit calls).

Usage: reference.py PROGRAM TRIANGLES OUT.bin   (PROGRAM: flatpoly, gouraud, gouraudclip)

Written from the programs' described behaviour, not from their code: a span table per
row filled by walking edges downwards, then one run per touched row."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import vga  # noqa: E402

MARKER = -16000


def trunc_div(a, b):
    """Signed division with the quotient truncated toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def s16(v):
    """The low 16 bits of v as a signed value."""
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


class SpanTable:
    def __init__(self):
        self.startx = [0] * 200
        self.endx = [0] * 200
        self.startcol = [0] * 200
        self.endcol = [0] * 200

    def clear(self):
        # Only the x ends carry the marker; colours keep whatever they held.
        for row in range(200):
            self.startx[row] = MARKER
            self.endx[row] = MARKER

    def walk(self, x1, y1, c1, x2, y2, c2):
        """One edge: the position runs one step ahead, the colour one row behind."""
        if y1 == y2:
            return
        if y2 < y1:
            x1, y1, c1, x2, y2, c2 = x2, y2, c2, x1, y1, c1
        dy = s16(y2 - y1)
        x = x1 * 256
        mx = trunc_div(s16(x2 - x1) * 256, dy)
        col = c1 * 256
        mc = trunc_div(s16(c2 - c1) * 256, dy)
        x += mx
        for y in range(y1 + 1, y2 + 1):
            if 0 <= y < 200:
                if self.startx[y] == MARKER:
                    self.startx[y] = s16(x >> 8)
                    self.startcol[y] = s16(col >> 8)
                else:
                    self.endx[y] = s16(x >> 8)
                    self.endcol[y] = s16(col >> 8)
            x += mx
            col += mc

    def fill_from(self, vertices):
        """Clears the table and walks the closed polygon's edges, closing edge last."""
        self.clear()
        n = len(vertices)
        for i in range(1, n):
            self.walk(*vertices[i - 1], *vertices[i])
        if n >= 2:
            self.walk(*vertices[n - 1], *vertices[0])

    def runs(self):
        """(row, startx, startcol, endx, endcol) of each touched row, top to bottom."""
        for row in range(200):
            if self.startx[row] == MARKER:
                continue
            if self.endx[row] == MARKER:
                self.endx[row] = self.startx[row]
            yield row, self.startx[row], self.startcol[row], self.endx[row], self.endcol[row]


def flat_run(video, x1, x2, y, colour):
    """The screen core's run fill, clip rectangle 0..319."""
    if x1 > x2:
        x1, x2 = x2, x1
    x1 = max(x1, 0)
    x2 = min(x2, 319)
    if x2 - x1 + 1 <= 0:
        return
    video[y * 320 + x1:y * 320 + x2 + 1] = bytes([colour]) * (x2 - x1 + 1)


def shaded_run(video, x1, c1, x2, c2, y, clip):
    if x1 > x2:
        x1, c1, x2, c2 = x2, c2, x1, c1
    length = x2 - x1 + 1
    span = c2 - c1 + 1
    acc = (c1 * 256) & 0xFFFF
    step = trunc_div(span * 256, length) & 0xFFFF
    if clip:
        if x2 > 319:
            x2 = 319
        if x1 < 0:
            acc = (acc + ((-x1) * step & 0xFFFF)) & 0xFFFF
            x1 = 0
        length = x2 - x1 + 1
        if length <= 0:
            return
    base = y * 320 + x1
    for k in range(length):
        video[base + k] = acc >> 8
        acc = (acc + step) & 0xFFFF


def flatpoly(triangles):
    rand = vga.Rand()
    video = bytearray(64000)
    table = SpanTable()
    for _ in range(triangles):
        vertices = []
        for _ in range(3):
            x = rand() % 320
            y = rand() % 200
            vertices.append((x, y, 0))
        colour = rand() % 256
        table.fill_from(vertices)
        for row, sx, _, ex, _ in table.runs():
            flat_run(video, sx, ex, row, colour)
    return video


def shaded(triangles, clip):
    rand = vga.Rand()
    video = bytearray(64000)
    table = SpanTable()
    for _ in range(triangles):
        vertices = []
        for _ in range(3):
            if clip:
                x = rand() % 960 - 320
                y = rand() % 600 - 200
            else:
                x = rand() % 320
                y = rand() % 200
            c = rand() % 256
            vertices.append((x, y, c))
        table.fill_from(vertices)
        for row, sx, sc, ex, ec in table.runs():
            shaded_run(video, sx, sc, ex, ec, row, clip)
    return video


def dump(program, triangles):
    if program == "flatpoly":
        video = flatpoly(triangles)
    elif program == "gouraud":
        video = shaded(triangles, False)
    elif program == "gouraudclip":
        video = shaded(triangles, True)
    else:
        raise SystemExit("reference.py: unknown program " + program)
    return bytes(video) + vga.default_palette()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    with open(sys.argv[3], "wb") as f:
        f.write(dump(sys.argv[1], int(sys.argv[2])))
