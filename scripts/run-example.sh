#!/usr/bin/env bash
# The built-in example of `make run`: the whole chain for an affine 2D scalar field up to 4 edges
# (generate, add edges, eliminate reducible and dependent invariants, LaTeX document and its PDF,
# pictures as EPS, SVG and PNG),
# then an exact check that the independent invariants are invariant.
set -euo pipefail
bin=$1
out=$2
mkdir -p "$out"
example=(--transformation affine --dimensionality 2D --min-order 1 --edges 4 --template "$out/")
"$bin" pipeline "${example[@]}" --pdf --picture-format eps,svg,png
"$bin" verify -q "${example[@]}" --latex-source independent
folder="$out/afinvo"
echo
echo "Output folder:  $folder"
echo "  invariants:   afinvo4.txt (all), afinvo4irred.txt (irreducible), afinvo4indep.txt (independent)"
echo "  document:     afinvo4indep.tex and afinvo4indep.pdf (the PDF when TeX is installed)"
echo "  pictures:     afinvo4/graph_indep*.eps, .svg and .png"
echo "  formulas:     $bin show ${example[*]}"
