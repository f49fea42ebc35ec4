"""video_bytes_test.py BIN DATA SOURCE: each program's "video_bytes" in the registry is what its
counted run writes to video memory a frame (the mean over frames 2 to 500 of --frames 500
--clock 1000000000, and the range where frames differ), and the README's table of programs
shows the registry's figure."""
import csv
import json
import os
import re
import subprocess
import sys
import tempfile

bin_dir, data_dir, source = sys.argv[1:4]
registry = json.load(open(os.path.join(source, "programs", "registry.json")))["programs"]
readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
bad = []
with tempfile.TemporaryDirectory() as tmp:
    for row in registry:
        name = row["name"]
        out = os.path.join(tmp, name + ".csv")
        subprocess.run([os.path.join(bin_dir, name), "--headless", "--frames", "500", "--clock", "1000000000",
                        "--data", data_dir, "--record-counts", out], check=True, stdout=subprocess.DEVNULL)
        written = [int(r["video_written"]) for r in csv.DictReader(open(out))][1:]
        mean = round(sum(written) / len(written))
        figure = f"{mean:,}" if min(written) == max(written) else f"{mean:,} ({min(written):,}–{max(written):,})"
        if row["video_bytes"] != figure:
            bad.append(f"{name}: the registry says {row['video_bytes']}, a counted run {figure}")
        shown = re.search(r"^\| `%s` \| .* \| (.*) \|$" % name, readme, re.M)
        if not shown or shown.group(1) != row["video_bytes"]:
            bad.append(f"{name}: the README's table shows {shown.group(1) if shown else 'nothing'}")
print("\n".join(bad) or "every figure is the counted one")
sys.exit(1 if bad else 0)
