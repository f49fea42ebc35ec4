#!/bin/sh
# compare.sh MODEL.py "MODEL ARGS" PROGRAM "PROGRAM ARGS": the model's dump and the
# program's headless dump must be the same bytes. PYTHON names the interpreter (default python3).
set -eu
model=$1; margs=$2; prog=$3; pargs=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck disable=SC2086
"${PYTHON:-python3}" "$model" $margs "$dir/model.bin"
# shellcheck disable=SC2086
"$prog" --headless $pargs --dump "$dir/program.bin"
if cmp "$dir/model.bin" "$dir/program.bin"; then echo "same bytes"; else exit 1; fi
