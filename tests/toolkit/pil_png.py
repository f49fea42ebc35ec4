#!/usr/bin/env python3
"""Writes raw RGBA bytes as a PNG of the given Pillow mode, so that vgakit reads PNG files
made by a library other than its own: pil_png.py MODE WIDTH HEIGHT IN.rgba OUT.png.
MODE P gives an indexed PNG with an adaptive palette of Pillow's own order."""
import sys

from PIL import Image

mode, width, height, raw, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
with open(raw, "rb") as f:
    image = Image.frombytes("RGBA", (width, height), f.read())
if mode == "P":
    image = image.convert("RGB").convert("P", palette=Image.ADAPTIVE, colors=200)
else:
    image = image.convert(mode)
image.save(out)
