#!/usr/bin/env bash
# The built-in example of `make run`: an affine 2D scalar-field sequence from 1 to 4 edges.
set -euo pipefail
bin=$1
out=$2
mkdir -p "$out"
common=(--transformation affine --dimensionality 2D --min-order 1 --template "$out/")
"$bin" generate "${common[@]}" --edges 1
for n in 1 2 3; do
  "$bin" add-edge "${common[@]}" --edges "$n"
done
folder="$out/afinvo"
echo "Invariants and graphs are in $folder (afinvo4.txt, afinvo4g.txt, afinvo4_statistics.txt)."
