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
        self.startx[:] = [MARKER] * 200
        self.endx[:] = [MARKER] * 200

    def walk(self, x1, y1, c1, x2, y2, c2):
        """One edge: the position runs one step ahead, the colour one row behind."""
        if y1 == y2:
            return
        if y2 < y1:
            x1, y1, c1, x2, y2, c2 = x2, y2, c2, x1, y1, c1
        dy = s16(y2 - y1)
        mx = trunc_div(s16(x2 - x1) * 256, dy)
        mc = trunc_div(s16(c2 - c1) * 256, dy)
        # Row y1 + j holds x1 + j steps and c1 + (j - 1) steps; rows off the table are
        # stepped over in one go.
        first = max(y1 + 1, 0)
        x = x1 * 256 + (first - y1) * mx
        col = c1 * 256 + (first - y1 - 1) * mc
        startx, endx, startcol, endcol = self.startx, self.endx, self.startcol, self.endcol
        for y in range(first, min(y2, 199) + 1):
            # The 16-bit value of the high part, as s16() gives it.
            if startx[y] == MARKER:
                startx[y] = ((x >> 8) + 0x8000 & 0xFFFF) - 0x8000
                startcol[y] = ((col >> 8) + 0x8000 & 0xFFFF) - 0x8000
            else:
                endx[y] = ((x >> 8) + 0x8000 & 0xFFFF) - 0x8000
                endcol[y] = ((col >> 8) + 0x8000 & 0xFFFF) - 0x8000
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


def flat_run(screen, x1, x2, y, colour):
    """The screen core's run fill, clip rectangle 0..319."""
    if x1 > x2:
        x1, x2 = x2, x1
    x1 = max(x1, 0)
    x2 = min(x2, 319)
    if x2 - x1 + 1 <= 0:
        return
    screen.run(y, x1, x2, colour)


def shaded_run(screen, x1, c1, x2, c2, y, clip):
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
    screen.run(y, x1, x1 + length - 1, (shades, acc, step))


def shades(k0, k1, acc, step):
    """Run pixels k0..k1-1: pixel k has the accumulator's high byte after k steps."""
    return bytes(((acc + k * step) & 0xFFFF) >> 8 for k in range(k0, k1))


def flatpoly(triangles):
    rand = vga.Rand()
    screen = vga.Screen()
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
            flat_run(screen, sx, ex, row, colour)
    return screen


def shaded(triangles, clip):
    rand = vga.Rand()
    screen = vga.Screen()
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
            shaded_run(screen, sx, sc, ex, ec, row, clip)
    return screen


def dump(program, triangles):
    if program == "flatpoly":
        screen = flatpoly(triangles)
    elif program == "gouraud":
        screen = shaded(triangles, False)
    elif program == "gouraudclip":
        screen = shaded(triangles, True)
    else:
        raise SystemExit("reference.py: unknown program " + program)
    return screen.bytes() + vga.default_palette()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    with open(sys.argv[3], "wb") as f:
        f.write(dump(sys.argv[1], int(sys.argv[2])))
