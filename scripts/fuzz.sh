#!/bin/sh
# Runs every libFuzzer target of tests/fuzz for FUZZ_SECONDS seconds (default 180), seeded with
# files that the program itself generates. Crashing, hanging or memory-exhausting inputs are left in
# build/fuzz/artifacts/; copy each one into tests/fixtures/bad/ (as NAME.txt with a graph file
# NAMEg.txt) so that the ordinary tests replay it.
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

# Seeds: a few small sequences through the whole chain, plus the damaged files of the tests.
gen=$seeds/generated
if [ ! -d "$gen" ]; then
    mkdir -p "$gen"
    for args in "--edges 3" "--transformation affine --min-order 1 --edges 4" \
                "--contravariant-rank 1 --result-contravariant-rank 1 --edges 3" \
                "--transformation affine --dimensionality 3D --min-order 1 --edges 2"; do
        (cd "$gen" && "$kalvira" pipeline -q --moment-values --derivatives write $args \
            >/dev/null 2>&1) || true
    done
fi
corpus() {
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
run invariant_records "$(corpus invariant_records '*[0-9].txt' '*irred.txt' '*indep.txt')"
run graph_files "$(corpus graph_files '*g.txt' '*girred.txt' '*gindep.txt')"
run latex_input "$(corpus latex_input '*[0-9].txt' '*indep.txt')"
run derivatives "$(corpus derivatives '*deriv.txt')"
run moment_values "$(corpus moment_values '*_momval.txt')"
run verify_reader "$(corpus verify_reader '*[0-9].txt' '*irred.txt')"
