#!/usr/bin/env bash
# "Add edge" to a given edge count with the walk that passes over graphs without admissible
# colourings (the default), with --no-skipping (every graph walked), and with an older binary when
# one is given: wall and CPU time (user + system), peak memory, the statistics line, and a check that
# all wrote the same invariant and graph files. The sequence to continue is generated once per
# table with NEW (its time is not shown). Timings on a shared machine are noisy: compare the CPU.
#
# Usage: bench/enumeration.sh [--threads N] [--out DIR] [--case family:edges]... NEW [OLD]
#   family: affine2d, affine3d, rotation2d, rotation3d (minimum order 2, scalar field); edges: the
#   edge count after "Add edge". Default cases: affine2d:10 affine2d:11 affine3d:6.
#   The long ones of the enumeration's figures: affine2d:12 affine3d:7 affine2d:13 (13 edges
#   writes an 866 MB sequence file: give --out on a disk with room, not in the repository).
# The colourings walked and passed over per table: the walk_bench benchmark (bench/walk_bench.cpp).
set -euo pipefail

threads=2
out=""
cases=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --threads) threads="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --case) cases+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
new="${1:?usage: bench/enumeration.sh [--threads N] [--out DIR] [--case family:edges]... NEW [OLD]}"
old="${2:-}"
[[ ${#cases[@]} -gt 0 ]] || cases=(affine2d:10 affine2d:11 affine3d:6)

work=$(mktemp -d "${out:-${TMPDIR:-/tmp}}/kalvira-enumeration.XXXXXX")
trap 'rm -rf "$work"' EXIT

family_options() {
  case "$1" in
    affine2d) echo "--transformation affine --dimensionality 2D" ;;
    affine3d) echo "--transformation affine --dimensionality 3D" ;;
    rotation2d) echo "--transformation rotation --dimensionality 2D" ;;
    rotation3d) echo "--transformation rotation --dimensionality 3D" ;;
    *) echo "enumeration: unknown family $1" >&2; exit 2 ;;
  esac
}

# run LABEL BIN SEED OPTIONS EDGES EXTRA...: add-edge in a copy of SEED; prints one line and the
# digest of the invariant and graph files into $work/digest.
run() {
  local label="$1" bin="$2" seed="$3" opts="$4" edges="$5"
  shift 5
  local dir="$work/run"
  rm -rf "$dir"
  cp -r "$seed" "$dir"
  # shellcheck disable=SC2086
  if ! /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$bin" add-edge $opts --min-order 2 \
      --edges $((edges - 1)) --threads "$threads" "$@" --template "$dir/" -q >"$work/out" 2>"$work/err"; then
    echo "enumeration: $label failed:" >&2
    cat "$work/err" >&2
    exit 1
  fi
  local digest
  digest=$(find "$dir" -name "*$edges.txt" -o -name "*${edges}g.txt" | sort | xargs cat | md5sum | cut -c1-16)
  echo "$digest" >"$work/digest"
  awk -v label="$label" -v stats="$(tail -1 "$work/out")" -v digest="$digest" \
    '{printf "  %-22s wall %8.2f s  cpu %8.2f s  peak %7.1f MB  %s  files %s\n", label, $1, $2 + $3, $4 / 1024, stats, digest}' \
    "$work/time"
  rm -rf "$dir"
}

for c in "${cases[@]}"; do
  family="${c%%:*}"
  edges="${c##*:}"
  opts=$(family_options "$family")
  seed="$work/seed-$family-$((edges - 1))"
  if [[ ! -d "$seed" ]]; then
    mkdir -p "$seed"
    # shellcheck disable=SC2086
    "$new" generate $opts --min-order 2 --edges $((edges - 1)) --threads "$threads" --template "$seed/" -q >/dev/null
  fi
  echo "$family add-edge to $edges edges, $threads threads:"
  run "new" "$new" "$seed" "$opts" "$edges"
  reference=$(cat "$work/digest")
  run "new --no-skipping" "$new" "$seed" "$opts" "$edges" --no-skipping
  [[ $(cat "$work/digest") == "$reference" ]] || { echo "enumeration: --no-skipping wrote other files" >&2; exit 1; }
  if [[ -n "$old" ]]; then
    run "old" "$old" "$seed" "$opts" "$edges"
    [[ $(cat "$work/digest") == "$reference" ]] || { echo "enumeration: the old binary wrote other files" >&2; exit 1; }
  fi
done
