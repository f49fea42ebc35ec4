"""The pieces of the emulated PC that reference models share: the run time's generator
and the default mode-13h palette, written out from the VGA's standard layout."""


class Rand:
    """state = state * 22695477 + 1 mod 2**32; the result is bits 16..30."""

    def __init__(self):
        self.state = 1

    def seed(self, s):
        self.state = s & 0xFFFF

    def __call__(self):
        self.state = (self.state * 22695477 + 1) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def default_palette():
    """768 bytes: 16 EGA colours, 16 greys, 9 hue wheels of 24, 8 blacks."""
    ega = [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0),
           (42, 42, 42), (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21),
           (63, 21, 63), (63, 63, 21), (63, 63, 63)]
    greys = [0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63]
    out = list(ega) + [(g, g, g) for g in greys]
    for high, levels in [(63, (0, 16, 31, 47, 63)), (63, (31, 39, 47, 55, 63)), (63, (45, 49, 54, 58, 63)),
                         (28, (0, 7, 14, 21, 28)), (28, (14, 17, 21, 24, 28)), (28, (20, 22, 24, 26, 28)),
                         (16, (0, 4, 8, 12, 16)), (16, (8, 10, 12, 14, 16)), (16, (11, 12, 13, 15, 16))]:
        lo = levels[0]
        ramp_up = levels[1:4]
        wheel = []
        wheel += [(lo, lo, high)] + [(v, lo, high) for v in ramp_up]          # blue to magenta
        wheel += [(high, lo, high)] + [(high, lo, v) for v in reversed(ramp_up)]  # magenta to red
        wheel += [(high, lo, lo)] + [(high, v, lo) for v in ramp_up]          # red to yellow
        wheel += [(high, high, lo)] + [(v, high, lo) for v in reversed(ramp_up)]  # yellow to green
        wheel += [(lo, high, lo)] + [(lo, high, v) for v in ramp_up]          # green to cyan
        wheel += [(lo, high, high)] + [(lo, v, high) for v in reversed(ramp_up)]  # cyan to blue
        out += wheel
    out += [(0, 0, 0)] * 8
    assert len(out) == 256
    return bytes(c for rgb in out for c in rgb)


class Screen:
    """Mode-13h video memory painted lazily: runs are noted in drawing order and only the
    pixels that no later run covers are computed, once, when the bytes are asked for. The
    result is the same as drawing every run in turn; the programs' long runs paint most
    pixels many times over, and computing each of those in Python is what costs."""

    def __init__(self):
        self.rows = [[] for _ in range(200)]

    def run(self, y, x1, x2, pixels):
        """Row y, columns x1..x2 (inclusive, on the screen) get pixels: one colour, or a
        tuple (function, *args) whose function(k0, k1, *args) gives the bytes of run pixels
        k0..k1-1, pixel 0 being at x1."""
        assert 0 <= y < 200 and 0 <= x1 <= x2 < 320, "run off the screen"
        self.rows[y].append((x1, x2 + 1, pixels))

    def bytes(self):
        video = bytearray(64000)
        for y, runs in enumerate(self.rows):
            # Latest run first; `open` marks the columns that no later run has painted.
            open_ = bytearray(b"\x01") * 320
            left = 320
            for x1, end, pixels in reversed(runs):
                x = open_.find(1, x1, end)
                while x >= 0:
                    stop = open_.find(0, x, end)
                    if stop < 0:
                        stop = end
                    if isinstance(pixels, int):
                        video[y * 320 + x:y * 320 + stop] = bytes([pixels]) * (stop - x)
                    else:
                        video[y * 320 + x:y * 320 + stop] = pixels[0](x - x1, stop - x1, *pixels[1:])
                    open_[x:stop] = bytes(stop - x)
                    left -= stop - x
                    x = open_.find(1, stop, end)
                if left == 0:
                    break
        return bytes(video)
