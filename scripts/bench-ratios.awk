# The floor/* pairs of a Google Benchmark JSON output (scripts/bench): each routine's speed over
# its floor's, that is the floor's CPU time over the routine's (1.00: as fast as the floor),
# each from its fastest repetition, the aggregates (mean, median, ...) left out.
# A routine under the least ratio it must reach is marked so, and the status is then 1.
# Usage: awk -F': ' -f scripts/bench-ratios.awk RESULTS.json
# Google Benchmark writes one field a line, each run's name and kind before its times.
function num(s) { gsub(/[",]/, "", s); return s + 0 }
/"run_name":/ { name = $2; gsub(/[",]/, "", name); sub(/\/repeats:[0-9]+$/, "", name) }
/"run_type":/ { type = $2; gsub(/[",]/, "", type) }
/"cpu_time":/ { cpu = num($2) }
/"time_unit":/ {
  unit = $2; gsub(/[",]/, "", unit)
  scale = unit == "ns" ? 1 : unit == "us" ? 1e3 : unit == "ms" ? 1e6 : 1e9
  if (type == "iteration" && (!(name in t) || cpu * scale < t[name])) t[name] = cpu * scale
}
END {
  # routine's floor, the plain floor it is compared with, and their names in the line.
  split("floor/copypage floor/memcpy_64000 copypage memcpy " \
        "floor/horizontal_line_320 floor/memset_320 horizontal_line memset " \
        "floor/tmapline_320 floor/affine_texels_320 tmapline affine_texels " \
        "floor/kroputblock_transparent_54x24 floor/masked_copy_54x24 kroputblock_transparent masked_copy", w, " ")
  # The least ratio a routine must reach: copypage is one block copy, memcpy itself.
  least["floor/copypage"] = 0.90
  for (i = 1; i + 3 in w; i += 4)
    if ((w[i] in t) && (w[i + 1] in t) && t[w[i]] > 0) {
      ratio = t[w[i + 1]] / t[w[i]]
      printf "%s speed / %s speed: %.2f", w[i + 2], w[i + 3], ratio
      if ((w[i] in least) && ratio < least[w[i]]) {
        printf ", under the %.2f it must reach", least[w[i]]
        under = 1
      }
      printf "\n"
    }
  exit under
}
