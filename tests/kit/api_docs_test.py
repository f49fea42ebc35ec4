#!/usr/bin/env python3
"""api_docs_test.py DOCS_DIR: the API reference as Doxygen made it (its XML beside the HTML).

Every documented name's summary is its own sentence, never a section's banner ("--- Sprite
files ---" rendered as dashes), and the main page says what the kit is, names the five
headers and shows a first program."""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

docs = sys.argv[1]
failures = []


def text(node):
    return " ".join("".join(node.itertext()).split()) if node is not None else ""


briefs = 0
for path in glob.glob(os.path.join(docs, "xml", "*.xml")):
    root = ET.parse(path).getroot()
    for node in root.iter():
        if node.tag not in ("memberdef", "compounddef"):
            continue
        name = text(node.find("qualifiedname")) or text(node.find("compoundname")) or text(node.find("name"))
        brief = text(node.find("briefdescription"))
        if not brief:
            continue
        briefs += 1
        if re.search(r"[-\u2013\u2014=]{3,}|^[-\u2013\u2014]\s", brief):
            failures.append(f"{name}: its summary is a banner: {brief[:60]}")

if briefs == 0:
    failures.append(f"no summaries in {docs}/xml: was the reference made?")

main = os.path.join(docs, "xml", "indexpage.xml")
page = text(ET.parse(main).getroot()) if os.path.exists(main) else ""
if not page:
    failures.append("the reference has no main page")
for wanted in ("kit", "emulated PC", "pc.h", "krogfx.h", "tline.h", "kro.h", "run.h", "host::run", "A first program"):
    if page and wanted not in page:
        failures.append(f"the main page does not mention {wanted!r}")

for f in failures:
    print(f)
if failures:
    sys.exit(1)
print(f"{briefs} summaries, none a banner; the main page says what the kit is")
