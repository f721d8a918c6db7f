#!/usr/bin/env bash
# Runs every built benchmark program (<builddir>/bench/*_bench), one after the other.
# Usage: bench/run-benchmarks.sh <builddir> [benchmark options passed to every program]
set -euo pipefail
builddir="${1:-build/release}"
shift || true
dir="$builddir/bench"
shopt -s nullglob
found=0
status=0
for exe in "$dir"/*_bench; do
  [[ -f "$exe" && -x "$exe" ]] || continue
  found=1
  echo "== $(basename "$exe")"
  "$exe" "$@" || status=1
done
if [[ $found == 0 ]]; then
  echo "run-benchmarks: no *_bench programs in $dir (configure with -DKALVIRA_BENCH=ON)" >&2
  exit 1
fi
exit "$status"
