#!/bin/sh
# Runs every libFuzzer target of tests/fuzz for FUZZ_SECONDS seconds (default 180), seeded with
# files that the program itself generates. Crashing, hanging or memory-exhausting inputs are left in
# build/fuzz/artifacts/; copy each one into tests/fixtures/bad/ (as NAME.txt with a graph file
# NAMEg.txt) so that the ordinary tests replay it. The inputs of the targets that read in a family end
# with three bytes that name it (tests/fuzz/fuzz_support.h): cut them off (head -c -3), and when the
# family is not rotation 2D with 2 edges, add the file to tests/fixtures/bad/families/ and to the
# table of tests/cli/bad_files_test.cpp.
# Usage: scripts/fuzz.sh BUILD_DIR (from anywhere); KALVIRA=path picks the program that makes the
# seeds (default: BUILD_DIR/kalvira, else build/dev/kalvira).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/fuzz}" && pwd)
cd "$root"
kalvira=${KALVIRA:-$build/kalvira}
[ -x "$kalvira" ] || kalvira=$root/build/dev/kalvira
seconds=${FUZZ_SECONDS:-180}
seeds=$build/seeds
artifacts=$build/artifacts
mkdir -p "$seeds" "$artifacts"

# Seeds: a few small sequences of several families through the whole chain, plus the damaged files
# of the tests. The targets that read in a family take it from the last three bytes of their input
# (tests/fuzz/fuzz_support.h): every seed gets the bytes of the family it was made in.
#   family NAME BYTE1 BYTE2 BYTE3 ARGS...
gen=$seeds/generated
family() {
    dir=$gen/$1
    shift
    [ -d "$dir" ] && return 0
    mkdir -p "$dir"
    printf "\\$(printf %03o "$1")\\$(printf %03o "$2")\\$(printf %03o "$3")" >"$dir/family"
    shift 3
    (cd "$dir" && "$kalvira" pipeline -q --moment-values --derivatives write "$@" >/dev/null 2>&1) || true
}
# Byte 1: affine (1) + 2 x dimensionality + 8 x lower ranks + 16 x edges; byte 2: the field's ranks
# and the result's; byte 3: the minimum order.
family rot2d 48 0 2 --edges 3
family aff2d 65 0 1 --transformation affine --min-order 1 --edges 4
family rotvec 56 17 2 --contravariant-rank 1 --result-contravariant-rank 1 --edges 3
family aff3d 35 0 1 --transformation affine --dimensionality 3D --min-order 1 --edges 2
family aff3dvec 43 1 0 --transformation affine --dimensionality 3D --contravariant-rank 1 --min-order 0 --edges 2
family rot2d3d 60 1 2 --dimensionality 2D3D --contravariant-rank 1 --edges 3
# The damaged files of the tests are read in the default family: rotation 2D, 2 edges, order 2.
corpus() {
    dir=$seeds/$1
    mkdir -p "$dir"
    shift
    for pattern in "$@"; do
        find "$gen" -name "$pattern" -type f -size -64k | while read -r file; do
            out=$dir/$(basename "$(dirname "$(dirname "$file")")")_$(basename "$file")
            cat "$file" "$(dirname "$(dirname "$file")")/family" >"$out"
        done
        find tests/fixtures -name "$pattern" -type f -size -64k | while read -r file; do
            { cat "$file"; printf '\040\000\002'; } >"$dir/fixture_$(echo "$file" | tr / _)"
        done
    done
    echo "$dir"
}
# The same seeds without the family bytes, for the targets whose input is the file alone.
plaincorpus() {
    dir=$seeds/$1
    mkdir -p "$dir"
    shift
    for pattern in "$@"; do
        find "$gen" tests/fixtures -name "$pattern" -type f -size -64k -exec cp {} "$dir"/ \; 2>/dev/null || true
    done
    echo "$dir"
}
run() {
    target=$1
    dir=$2
    echo "== $target"
    "$build/tests/fuzz/fuzz_$target" "$dir" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts/$target-" -print_final_stats=1 2>&1 |
        grep -E "^(stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" || true
}
run formats_records "$(corpus formats_records '*[0-9].txt' '*g.txt')"
run invariant_records "$(corpus invariant_records '*[0-9].txt' '*irred.txt' '*indep.txt')"
run graph_files "$(corpus graph_files '*g.txt' '*girred.txt' '*gindep.txt')"
run latex_input "$(corpus latex_input '*[0-9].txt' '*indep.txt')"
run derivatives "$(plaincorpus derivatives '*deriv.txt')"
run moment_values "$(plaincorpus moment_values '*_momval.txt')"
run verify_reader "$(corpus verify_reader '*[0-9].txt' '*irred.txt')"
