#!/usr/bin/env bash
# Whole tables: generate with 1 edge, add edges up to W, eliminate reducible, eliminate dependent.
# Prints per stage the wall time, the CPU time (user + system), the graphs examined per second of
# wall time and the peak memory; with a second binary, both side by side with the ratio of the CPU
# times (old / new) and a check that both wrote the same files.
#
# Usage: bench/tables.sh [--long] [--threads N] [--table NAME]... NEW_KALVIRA [OLD_KALVIRA]
#   --long       the long tables (affine 2D to 12 edges, affine 3D to 7, ...) instead of the quick ones
#   --threads N  passed to generate/add-edge/independent of the new binary (default: all cores)
#   --table NAME only the named table(s), for example affine2d:9 (family:edges)
# Timings on a shared machine are noisy: prefer the CPU column for ratios.
set -euo pipefail

long=0
threads=""
tables=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --long) long=1; shift ;;
    --threads) threads="$2"; shift 2 ;;
    --table) tables+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
new="${1:?usage: bench/tables.sh [--long] [--threads N] [--table family:edges] NEW [OLD]}"
old="${2:-}"

if [[ ${#tables[@]} -eq 0 ]]; then
  if [[ $long == 1 ]]; then
    tables=(affine2d:12 affine3d:7 rotation3d:8 rotation2d:9)
  else
    tables=(affine2d:8 rotation2d:6 rotation3d:5 affine3d:5)
  fi
fi

family_options() {
  case "$1" in
    affine2d) echo "--transformation affine --dimensionality 2D" ;;
    affine3d) echo "--transformation affine --dimensionality 3D" ;;
    rotation2d) echo "--transformation rotation --dimensionality 2D" ;;
    rotation3d) echo "--transformation rotation --dimensionality 3D" ;;
    *) echo "tables: unknown family $1" >&2; exit 2 ;;
  esac
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvira-tables.XXXXXX")
trap 'rm -rf "$work"' EXIT

# run_stage BIN DIR LOG ARGS...: runs one command under /usr/bin/time; appends
# "wall cpu peakKB graphs" to LOG (graphs from the statistics line, or -).
run_stage() {
  local bin="$1" dir="$2" log="$3"
  shift 3
  local out="$work/out.txt" tm="$work/time.txt"
  if ! /usr/bin/time -f "%e %U %S %M" -o "$tm" "$bin" "$@" --template "$dir/" -q >"$out" 2>"$work/err.txt"; then
    echo "tables: '$bin $*' failed:" >&2
    cat "$work/err.txt" >&2
    exit 1
  fi
  local graphs
  graphs=$(sed -n 's/^\([0-9]*\) graphs,.*/\1/p' "$out" | tail -1)
  awk -v g="${graphs:--}" '{printf "%s %.2f %s %s\n", $1, $2 + $3, $4, g}' "$tm" >>"$log"
}

# run_table BIN DIR LOG FAMILY EDGES EXTRA...: the stages of one table.
run_table() {
  local bin="$1" dir="$2" log="$3" family="$4" edges="$5"
  shift 5
  local base
  base="$(family_options "$family") --min-order 2"
  mkdir -p "$dir"
  : >"$log"
  # shellcheck disable=SC2086
  run_stage "$bin" "$dir" "$log" generate $base --edges 1 "$@"
  for ((n = 1; n < edges; n++)); do
    # shellcheck disable=SC2086
    run_stage "$bin" "$dir" "$log" add-edge $base --edges "$n" "$@"
  done
  # shellcheck disable=SC2086
  run_stage "$bin" "$dir" "$log" reduce $base --edges "$edges"
  # shellcheck disable=SC2086
  run_stage "$bin" "$dir" "$log" independent $base --edges "$edges" "$@"
}

stage_name() {
  local i="$1" edges="$2"
  if ((i == 0)); then echo "generate 1"
  elif ((i < edges)); then echo "add-edge $((i + 1))"
  elif ((i == edges)); then echo "reduce"
  else echo "independent"; fi
}

new_extra=()
[[ -n "$threads" ]] && new_extra=(--threads "$threads")

for table in "${tables[@]}"; do
  family="${table%%:*}"
  edges="${table##*:}"
  echo "== $family, minimum order 2, up to $edges edges$([[ -n "$threads" ]] && echo ", new on $threads threads")"
  # Only the generating commands and independent know --threads; reduce gets no extra options.
  run_table "$new" "$work/new-$family" "$work/new.log" "$family" "$edges" "${new_extra[@]}"
  if [[ -n "$old" ]]; then
    run_table "$old" "$work/old-$family" "$work/old.log" "$family" "$edges"
    printf "%-12s %12s | %9s %9s %12s %9s | %9s %9s %12s %9s | %7s\n" stage graphs \
      "new wall" "new CPU" "graphs/s" "peak MB" "old wall" "old CPU" "graphs/s" "peak MB" "CPU old/new"
    paste -d' ' "$work/new.log" "$work/old.log" | {
      i=0
      total_new_w=0 total_new_c=0 total_old_w=0 total_old_c=0
      while read -r nw nc nm ng ow oc om og; do
        name=$(stage_name "$i" "$edges")
        awk -v s="$name" -v nw="$nw" -v nc="$nc" -v nm="$nm" -v ng="$ng" -v ow="$ow" -v oc="$oc" -v om="$om" \
          -v og="$og" 'BEGIN {
            nr = (ng == "-" || nw == 0) ? "-" : sprintf("%.0f", ng / nw);
            orr = (og == "-" || ow == 0) ? "-" : sprintf("%.0f", og / ow);
            ratio = (nc > 0) ? sprintf("%.1f", oc / nc) : "-";
            printf "%-12s %12s | %9.2f %9.2f %12s %9.1f | %9.2f %9.2f %12s %9.1f | %7s\n", s, ng, nw, nc, nr,
              nm / 1024, ow, oc, orr, om / 1024, ratio }'
        total_new_w=$(awk -v a="$total_new_w" -v b="$nw" 'BEGIN{print a+b}')
        total_new_c=$(awk -v a="$total_new_c" -v b="$nc" 'BEGIN{print a+b}')
        total_old_w=$(awk -v a="$total_old_w" -v b="$ow" 'BEGIN{print a+b}')
        total_old_c=$(awk -v a="$total_old_c" -v b="$oc" 'BEGIN{print a+b}')
        i=$((i + 1))
      done
      awk -v nw="$total_new_w" -v nc="$total_new_c" -v ow="$total_old_w" -v oc="$total_old_c" 'BEGIN {
        printf "%-12s %12s | %9.2f %9.2f %12s %9s | %9.2f %9.2f %12s %9s | %7.1f\n", "whole table", "", nw, nc,
          "", "", ow, oc, "", "", (nc > 0 ? oc / nc : 0) }'
    }
    # The same bytes, apart from the elapsed times of the statistics files.
    same=yes
    for f in "$work/new-$family"/*/*.txt; do
      g="$work/old-$family/${f#"$work/new-$family/"}"
      if [[ "$f" == *_statistics.txt ]]; then
        cmp -s <(sed 's/, elapsed time .*//' "$f") <(sed 's/, elapsed time .*//' "$g") || same=no
      else
        cmp -s "$f" "$g" || same=no
      fi
    done
    echo "files identical (statistics without elapsed times): $same"
  else
    printf "%-12s %12s | %9s %9s %12s %9s\n" stage graphs wall CPU graphs/s "peak MB"
    i=0
    while read -r nw nc nm ng; do
      name=$(stage_name "$i" "$edges")
      awk -v s="$name" -v nw="$nw" -v nc="$nc" -v nm="$nm" -v ng="$ng" 'BEGIN {
        nr = (ng == "-" || nw == 0) ? "-" : sprintf("%.0f", ng / nw);
        printf "%-12s %12s | %9.2f %9.2f %12s %9.1f\n", s, ng, nw, nc, nr, nm / 1024 }'
      i=$((i + 1))
    done <"$work/new.log"
  fi
  rm -rf "$work/new-$family" "$work/old-$family"
done
