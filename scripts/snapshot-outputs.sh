#!/bin/sh
# Writes every output of every command over a set of families into DIR, so that two builds can be
# compared byte for byte (diff -r). Times in the statistics files are blanked.
#   scripts/snapshot-outputs.sh KALVIRA DIR
set -eu
K=$(realpath "$1"); OUT=$2
FIX=$(cd "$(dirname "$0")/../tests/fixtures/evaluation" && pwd)
rm -rf "$OUT"; mkdir -p "$OUT"; cd "$OUT"
run() { # NAME ARGS...: pipeline, then every reading command, into folder NAME
    name=$1; shift
    for variant in "t1" "t2 --no-isomorphism-cache" "t2 --no-skipping"; do
        set -- "$@"; v=${variant%% *}; extra=${variant#"$v"}
        dir=$name-$v$(echo "$extra" | tr -d ' -'); mkdir -p "$dir"
        "$K" pipeline "$@" --template "$dir/" --threads "${v#t}" $extra -q >"$dir/pipeline.out" 2>&1 || echo "exit $?" >>"$dir/pipeline.out"
    done
    dir=$name-t1
    "$K" show "$@" --template "$dir/" >"$dir/show.txt" 2>&1 || true
    "$K" show "$@" --template "$dir/" --plain >"$dir/show-plain.txt" 2>&1 || true
    "$K" verify "$@" --template "$dir/" >"$dir/verify.txt" 2>&1 || true
    for f in "$dir"/*/*indep.txt "$dir"/*indep.txt; do
        [ -f "$f" ] || continue
        case $f in *gindep.txt) continue ;; esac
        for fmt in python c json latex-table; do
            "$K" export --invariants "$f" --format $fmt --output "$dir/export.$fmt" >/dev/null 2>&1 || true
        done
    done
}
run af2d6 --transformation affine --edges 6
run rot2d5 --transformation rotation --edges 5
run rot3d4 --transformation rotation --dimensionality 3D --edges 4
run af3d4 --transformation affine --dimensionality 3D --edges 4
run rot2dvec --transformation rotation --contravariant-rank 1 --result-contravariant-rank 1 --edges 4
run rot2dlow --transformation rotation --contravariant-rank 2 --result-contravariant-rank 2 --lower-ranks not-included --edges 3
run af2d3d --transformation affine --dimensionality 2D3D --contravariant-rank 1 --min-order 0 --edges 4
run rotsym --transformation rotation --contravariant-rank 2 --symmetric 1,2 --edges 3
run afhom --transformation affine --homogeneity only --edges 6 --moment-values
# Two small grey images: a blob and its skewed copy.
for img in a b; do
    python3 -c "
import sys
w,h,s=24,20,sys.argv[1]
px=bytearray()
for y in range(h):
    for x in range(w):
        u=x-11-((y-10)*0.4 if s=='b' else 0); v=y-9
        px.append(200-3*x if u*u/30+v*v/14<1 else (90 if x>17 and y<5 else 0))
sys.stdout.buffer.write(b'P5\\n%d %d\\n255\\n'%(w,h)+bytes(px))" $img >"img-$img.pgm"
done
for f in afinv6 rotinv3 af2D3Dvectadifbinvzo5; do
    for opt in "" "--normalize" "--degree-root --omit-central-zero"; do
        tag=$(echo "$f$opt" | tr -d ' -')
        "$K" evaluate --invariants "$FIX/${f}indep.txt" $opt -q img-a.pgm img-b.pgm >"eval-$tag.csv" 2>&1 || true
        "$K" evaluate --invariants "$FIX/${f}indep.txt" $opt --format json -q img-a.pgm img-b.pgm >"eval-$tag.json" 2>&1 || true
    done
    for fmt in python c json latex-table; do
        "$K" export --invariants "$FIX/${f}indep.txt" --labels "$FIX/${f}labels.txt" --format $fmt --output "export-$f.$fmt" >/dev/null 2>&1 || true
    done
done
# Times and folders differ between runs; blank them.
find . -type f \( -name '*stat*' -o -name '*.out' -o -name '*.txt' -o -name '*.eps' -o -name '*.tex' \) -exec sed -i -E \
    -e 's/[0-9]+(\.[0-9]+)? ?(s|ms|seconds|sec)\b/T/g' -e 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/T/g' -e 's#^(%%CreationDate:).*#\1 T#' -e "s#$OUT#OUT#g" {} +
echo "snapshot written to $OUT: $(find . -type f | wc -l) files"
