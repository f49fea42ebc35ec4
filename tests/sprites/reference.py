"""A plain model of the sprite programs: the dump (video memory + DAC) after N frames of
fullpage or dirtyrect, computed from anim.spr and lunar.pcx read here.

Usage: reference.py fullpage|dirtyrect FRAMES DATA_DIR OUT.bin"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import vga  # noqa: E402

TX, TY, BX, BY = 0, 0, 319, 199


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


class Bytes:
    """A file read byte by byte; past the end every byte reads as FFh."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.pos = 0

    def byte(self):
        b = self.data[self.pos] if self.pos < len(self.data) else 0xFF
        self.pos += 1
        return b

    def word(self):
        lo = self.byte()
        return s16(lo | (self.byte() << 8))

    def take(self, n):
        out = bytes(self.byte() for _ in range(n))
        return out


def load_sprites(path, start, end):
    """Sprite file: version, signature, palette, highest number, records."""
    f = Bytes(path)
    version = f.word()
    first = 1 if version <= 3 else 0
    assert f.take(13).lower() == b" sprite file "
    palette = f.take(768)
    highest = f.word()
    images = {}
    for n in range(first, highest + 1):
        if f.word() != 1:
            continue
        w, h = f.word(), f.word()
        pixels = f.take(w * h)
        if start <= n <= end:
            images[n] = (w, h, pixels)
    return palette, images


def load_pcx(path):
    """256-colour PCX: 128-byte header, run-length rows, palette after them."""
    f = Bytes(path)
    header = f.take(128)
    assert header[0] == 10 and header[3] == 8 and header[65] == 1
    xmin, ymin, xmax, ymax = struct.unpack_from("<hhhh", header, 4)
    w, h = xmax - xmin + 1, ymax - ymin + 1
    pixels = bytearray()
    for _ in range(h):
        row = bytearray()
        while len(row) < w:
            b = f.byte()
            if b >= 0xC0:
                v = f.byte()
                row += bytes([v]) * min(b - 0xC0, w - len(row))
            else:
                row.append(b)
        pixels += row
    return w, h, pixels


def putblock(screen, x, y, image, mode):
    """The block's top-left pixel at (x, y), clipped to the clip rectangle."""
    w, h, pixels = image
    visible = BX + 1 - x if x + w > BX else w
    last = min(y + h - 1, BY)
    src = 0
    if y < TY:
        src += (TY - y) * w
        y = TY
    if x < TX:
        src += TX - x
        visible -= TX - x
        x = TX
    if visible <= 0:
        return
    for row in range(y, last + 1):
        line = pixels[src:src + visible]
        at = row * 320 + x
        if mode == 0:
            screen[at:at + visible] = line
        else:
            for i, p in enumerate(line):
                if p:
                    screen[at + i] = p
        src += w


def copyscreen(x1, y1, x2, y2, source, destx, desty, dest):
    """Rectangle with top-left (x1, y1) from one full screen to another at (destx, desty)."""
    if not (0 <= x1 <= 319 and 0 <= y1 <= 199):
        return
    w, h = abs(x1 - x2) + 1, abs(y1 - y2) + 1
    if destx + w > BX:
        w = BX + 1 - destx
    if BY + 1 - desty < h:
        h = BY + 1 - desty
    src = y1 * 320 + x1
    if desty < TY:
        src += (TY - desty) * 320
        h -= TY - desty
        desty = TY
    if destx < TX:
        src += TX - destx
        w -= TX - destx
        destx = TX
    dst = desty * 320 + destx
    if h > 0 and w > 0:
        for _ in range(h):
            dest[dst:dst + w] = source[src:src + w]
            src += 320
            dst += 320
        return w * h
    return 0


class Sprite:
    def __init__(self):
        self.x = self.y = self.num = self.dx = self.dy = self.width = self.height = 0
        self.ox = self.oy = self.ox2 = self.oy2 = 0


def start(data_dir):
    palette, images = load_sprites(os.path.join(data_dir, "anim.spr"), 0, 29)
    assert sorted(images) == list(range(30))
    background = load_pcx(os.path.join(data_dir, "lunar.pcx"))
    assert background[:2] == (320, 200)
    video = bytearray(64000)  # mode 13h clears video memory
    putblock(video, 0, 0, background, 0)
    work = bytearray(video)
    rand = vga.Rand()
    objects = []
    for _ in range(10):
        s = Sprite()
        s.num = 0
        s.width, s.height = images[0][0], images[0][1]
        s.x = rand() % 320 - s.width
        s.y = rand() % 200 - s.height
        s.dx = s.dy = 4
        objects.append(s)
    dac = bytes(c & 0x3F for c in palette)
    return images, background[2], video, work, objects, dac


def step(s, images, refresh_size):
    s.num += 1
    if s.num > 29:
        s.num = 0
    if refresh_size:
        s.width, s.height = images[s.num][0], images[s.num][1]
    s.x = s16(s.x + s.dx)
    s.y = s16(s.y + s.dy)
    if s.x > 319 - s.width:
        s.dx = -4
    elif s.x < 0:
        s.dx = 4
    if s.y > 199 - s.height:
        s.dy = -4
    elif s.y < 0:
        s.dy = 4


# What a counted run counts a frame (--record-counts): the frame, the bytes written to and read
# from video memory, the DAC port writes and reads, the BIOS calls and the library calls. The
# first frame also holds the start: mode 13h (one BIOS call and one library call), the
# palette (one index and 768 data writes), the picture put on the screen (64000 bytes) and
# taken from it into the work screen (64000 read). Its library calls ("*") are not modelled:
# they depend on the data checks' own calls.
def start_row(written):
    return [1, 64000 + written, 64000, 769, 0, 1, "*"]


def fullpage(frames, data_dir):
    images, background, video, work, objects, dac = start(data_dir)
    rows = []
    for frame in range(1, frames + 1):
        work[:] = background
        for s in objects:
            step(s, images, False)
            putblock(work, s.x, s.y, images[s.num], 1)
        video[:] = work
        # The page copied to video memory; the work screen set, a put per sprite.
        rows.append(start_row(64000) if frame == 1 else [frame, 64000, 0, 0, 0, 0, 1 + len(objects)])
    return bytes(video) + dac, rows


def dirtyrect(frames, data_dir):
    images, background, video, work, objects, dac = start(data_dir)
    rows = []
    for s in objects:
        s.ox, s.oy = s.x, s.y
        s.ox2, s.oy2 = s.x + s.width - 1, s.y + s.height - 1
    for frame in range(1, frames + 1):
        for s in objects:
            left = min(max(s.ox, 0), 319)
            top = min(max(s.oy, 0), 199)
            copyscreen(left, top, s.ox2, s.oy2, background, left, top, work)
        for s in objects:
            step(s, images, True)
            putblock(work, s.x, s.y, images[s.num], 1)
        written = 0
        for s in objects:
            x2, y2 = s.x + s.width - 1, s.y + s.height - 1
            # The union of the new and the old rectangle, its edges pulled onto the screen.
            rx, ry, rx2, ry2 = min(s.x, s.ox), min(s.y, s.oy), max(x2, s.ox2), max(y2, s.oy2)
            rx, ry, rx2, ry2 = max(rx, 0), max(ry, 0), min(rx2, 319), min(ry2, 199)
            written += copyscreen(rx, ry, rx2, ry2, work, rx, ry, video)
            s.ox, s.oy, s.ox2, s.oy2 = s.x, s.y, x2, y2
        # The work screen set twice, an erase and a copy per sprite, its size read (width,
        # height) and its put.
        calls = 2 + len(objects) * 5
        rows.append(start_row(written) if frame == 1 else [frame, written, 0, 0, 0, 0, calls])
    return bytes(video) + dac, rows


if __name__ == "__main__":
    # reference.py PROGRAM FRAMES DATA OUT: the dump after FRAMES frames;
    # reference.py --counts PROGRAM FRAMES DATA OUT: the counts of each frame, as CSV.
    counts = sys.argv[1] == "--counts"
    program, frames, data_dir, out = sys.argv[1 + counts], int(sys.argv[2 + counts]), sys.argv[3 + counts], sys.argv[4 + counts]
    dump, rows = {"fullpage": fullpage, "dirtyrect": dirtyrect}[program](frames, data_dir)
    with open(out, "wb") as f:
        if counts:
            lines = ["frame,video_written,video_read,port_writes,port_reads,bios_calls,library_calls"]
            lines += [",".join(str(v) for v in row) for row in rows]
            f.write(("\n".join(lines) + "\n").encode())
        else:
            f.write(dump)
