#!/usr/bin/env bash
# Times "reduce" and "independent" with the exact and the numeric rank test on the affine 2D
# scalar sequence of minimum order 2 (up to 10 edges by default; 11 edges take many CPU minutes to
# generate), and prints their statistics lines and warnings.
# Usage: bench/exact-vs-numeric.sh <builddir> [edges] [work folder]
set -euo pipefail
builddir="${1:-build/release}"
edges="${2:-10}"
work="${3:-$(mktemp -d)}"
kalvira="$builddir/kalvira"
args=(--transformation affine --min-order 2 --template "$work/" -q)
if [[ ! -f "$work/afinv/afinv$edges.txt" ]]; then
  "$kalvira" generate "${args[@]}" --edges 1 >/dev/null
  for ((e = 1; e < edges; ++e)); do "$kalvira" add-edge "${args[@]}" --edges "$e" >/dev/null; done
fi
for command in reduce independent; do
  for test in numeric exact; do
    start=$(date +%s.%N)
    out=$("$kalvira" "$command" "${args[@]}" --edges "$edges" --rank-test "$test" 2>&1 | tr '\n' ' ')
    end=$(date +%s.%N)
    printf '%s %s edges %s: %.3f s: %s\n' "$command" "$test" "$edges" "$(echo "$end - $start" | bc)" "$out"
  done
done
