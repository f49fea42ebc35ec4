"""PCX files through Pillow, for the toolkit's interop tests.

  pil_pcx.py write RAW W H OUT.pcx   RAW holds W*H palette indexes then 768 palette bytes
                                     (8-bit); saves them as a 256-colour PCX with Pillow.
  pil_pcx.py read IN.pcx OUT.raw     opens a PCX with Pillow; writes "W H MODE\n", the
                                     indexes and 768 palette bytes.
"""
import sys

from PIL import Image


def main(argv):
    if len(argv) == 6 and argv[1] == "write":
        raw = open(argv[2], "rb").read()
        w, h = int(argv[3]), int(argv[4])
        im = Image.frombytes("P", (w, h), raw[: w * h])
        im.putpalette(list(raw[w * h : w * h + 768]))
        im.save(argv[5], format="PCX")
        return 0
    if len(argv) == 4 and argv[1] == "read":
        im = Image.open(argv[2])
        im.load()
        palette = bytes(im.getpalette() or [])[:768].ljust(768, b"\0")
        with open(argv[3], "wb") as out:
            out.write(("%d %d %s\n" % (im.size[0], im.size[1], im.mode)).encode())
            out.write(im.tobytes())
            out.write(palette)
        return 0
    sys.stderr.write(__doc__)
    return 2


sys.exit(main(sys.argv))
