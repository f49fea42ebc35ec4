#!/bin/sh
# compare_counts.sh MODEL.py "MODEL ARGS" PROGRAM "PROGRAM ARGS": the counts the model writes
# (CSV, as --record-counts) and the program's counted headless run must agree row by row
# and field by field; a "*" in the model's file is a field it leaves unmodelled. PYTHON
# names the interpreter (default python3).
set -eu
model=$1; margs=$2; prog=$3; pargs=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck disable=SC2086
"${PYTHON:-python3}" "$model" --counts $margs "$dir/model.csv"
# shellcheck disable=SC2086
"$prog" --headless $pargs --record-counts "$dir/program.csv"
awk -F, 'NR == FNR { want[FNR] = $0; rows = FNR; next }
  {
    if (!(FNR in want)) { print "row " FNR " is not in the model: " $0; bad = 1; next }
    n = split(want[FNR], w, ",")
    if (n != NF) { print "row " FNR ": " $0 " against " want[FNR]; bad = 1; next }
    for (i = 1; i <= NF; i++)
      if (w[i] != "*" && w[i] != $i) { print "row " FNR ": " $0 " against " want[FNR]; bad = 1; break }
  }
  END {
    if (FNR != rows) { print FNR " rows against the model'"'"'s " rows; bad = 1 }
    if (bad) exit 1
    print rows " rows agree"
  }' "$dir/model.csv" "$dir/program.csv"
