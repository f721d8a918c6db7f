#!/usr/bin/env bash
# The generation on MPI processes: add-edge with kalvira-mpi on 1 and on 2 processes (one thread
# each), wall and CPU time, peak memory per run, the speed-up, rank 0's serial share (the CPU time
# of its merge thread in the ordered merge, identity test and files, against the CPU time of the
# whole run; CPU rather than wall time, so that a shared machine does not inflate it), the speed-up
# that share allows on 16, 64 and 256 processes (Amdahl), the bytes sent per colouring and the
# expansions repeated because the processes' caches are separate, and how the work was shared
# (chunks of rank 0's threads, their wait, the other processes' share). Checks that both runs wrote the
# files of kalvira. Also the cost of checkpoints: kalvira with --checkpoint-interval 0 and with
# the default.
#
# Rank 0's other serial threads (the taker, which takes the pieces in order for the merge, messages,
# reading the pieces, record files, spilled bodies) are shown beside the merge. Before and after each pair of runs, a short walk pinned to each of the first two
# cores at once shows how fast each core is just then, and so the most that 2 processes can gain.
#
# Usage: bench/distributed.sh [--long] [--case family:edges]... [--repeat N] BUILD_DIR
#   BUILD_DIR   holds kalvira and kalvira-mpi (build/release after `make bench`)
#   --long      affine2d:11 affine2d:12 affine3d:7 (the targets) instead of the quick cases
#   --case      only the named case(s); family:edges is the edge count reached by add-edge
#   --repeat N  runs the pair of runs on 1 and 2 processes N times, alternating, and ends each case
#               with the speed-up of the fastest of each (a core of a virtual machine may run slower
#               for a while, which one pair of runs cannot tell from the program's own cost)
# The machine may be shared: the CPU columns say more than the wall times.
set -euo pipefail

long=0
repeat=1
cases=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --long) long=1; shift ;;
    --case) cases+=("$2"); shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
build="${1:?usage: bench/distributed.sh [--long] [--case family:edges] BUILD_DIR}"
kalvira="$build/kalvira"
mpi="$build/kalvira-mpi"
[[ -x $kalvira && -x $mpi ]] || { echo "no kalvira and kalvira-mpi in $build" >&2; exit 2; }
if [[ ${#cases[@]} -eq 0 ]]; then
  if [[ $long == 1 ]]; then cases=(affine2d:11 affine2d:12 affine3d:7); else cases=(affine2d:9 affine2d:10 affine3d:6); fi
fi
mpirun_args=(--oversubscribe --bind-to none)
[[ $(id -u) == 0 ]] && mpirun_args+=(--allow-run-as-root)

family_options() {
  case "$1" in
    affine2d) echo "--transformation affine --dimensionality 2D" ;;
    affine3d) echo "--transformation affine --dimensionality 3D" ;;
    rotation3d) echo "--transformation rotation --dimensionality 3D --min-order 1" ;;
    *) echo "unknown family $1" >&2; exit 2 ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command under /usr/bin/time: sets wall, cpu (user + system of every process) and rss (KB).
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > "$work/out" 2> "$work/err" || {
    cat "$work/err" >&2; return 1; }
  read -r wall user sys rss < "$work/time"
  cpu=$(echo "$user + $sys" | bc)
}

figure() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

same_files() {
  local a=$1 b=$2 f
  for f in $(cd "$a" && find . -type f ! -name '*statistics*'); do cmp -s "$a/$f" "$b/$f" || return 1; done
  for f in $(cd "$a" && find . -type f -name '*statistics*'); do
    cmp -s <(sed 's/, elapsed time.*//' "$a/$f") <(sed 's/, elapsed time.*//' "$b/$f") || return 1
  done
}

# The speed of each core just now: the same short walk (affine 2D add-edge to 10 edges) pinned to
# core 0 and to core 1 at the same time, in CPU seconds. The cores of a shared virtual machine
# change speed over time, one often slower than the other for a while; two processes can then go
# at most 1 + fast / slow times as fast as one on the fast core. Prints nothing on one core.
probe_base="$work/probe"
probe_cores() {
  [[ $(nproc) -ge 2 ]] || return 0
  if [[ ! -d $probe_base ]]; then
    mkdir -p "$probe_base"
    "$kalvira" generate -q --transformation affine --dimensionality 2D --edges 9 --template "$probe_base/" > /dev/null
  fi
  local k
  for k in 0 1; do
    rm -rf "$work/probe$k"; cp -r "$probe_base" "$work/probe$k"
    /usr/bin/time -f "%U" -o "$work/probe$k.time" taskset -c "$k" "$kalvira" add-edge -q --transformation affine \
      --dimensionality 2D --edges 9 --threads 1 --checkpoint-interval 0 --template "$work/probe$k/" > /dev/null &
  done
  wait
  awk -v a="$(cat "$work/probe0.time")" -v b="$(cat "$work/probe1.time")" -v label="$1" 'BEGIN {
    fast = a < b ? a : b; slow = a < b ? b : a
    printf "%-18s cores %s: %.2f s and %.2f s; two processes at most %.2f times one\n", "", label, a, b, 1 + fast / slow }'
}

printf '%-12s %-5s %9s %9s %9s %8s %s\n' case procs wall_s cpu_s rss_MB speedup "serial share / Amdahl 16 64 256 / bytes per colouring / repeated expansions"
for c in "${cases[@]}"; do
  family=${c%%:*}; edges=${c##*:}; from=$((edges - 1))
  opts=$(family_options "$family")
  base="$work/$c/base"; mkdir -p "$base"
  # shellcheck disable=SC2086
  "$kalvira" generate -q $opts --edges "$from" --template "$base/" > /dev/null
  ref="$work/$c/ref"; mkdir -p "$ref"; cp -r "$base"/. "$ref"/
  # shellcheck disable=SC2086
  timed "$kalvira" add-edge -q $opts --edges "$from" --threads 1 --checkpoint-interval 0 --template "$ref/"
  printf '%-12s %-5s %9s %9s %9d %8s %s\n' "$c" plain "$wall" "$cpu" $((rss / 1024)) - "kalvira, 1 thread, no checkpoints: $(cat "$work/out")"
  plain_wall=$wall
  # shellcheck disable=SC2086
  timed "$kalvira" add-edge -q $opts --edges "$from" --threads 1 --template "$ref/"
  printf '%-12s %-5s %9s %9s %9d %8s %s\n' "$c" plain "$wall" "$cpu" $((rss / 1024)) - "kalvira, 1 thread, checkpoints every 300 s (default)"
  best1=""; best2=""
  for round in $(seq 1 "$repeat"); do
  probe_cores before
  wall1=""
  for np in 1 2; do
    run="$work/$c/np$np"; mkdir -p "$run"; cp -r "$base"/. "$run"/
    # shellcheck disable=SC2086
    KALVIRA_MPI_FIGURES="$work/fig$np" timed mpirun "${mpirun_args[@]}" -np "$np" "$mpi" add-edge -q $opts \
      --edges "$from" --threads 1 --checkpoint-interval 0 --template "$run/"
    same="same files"; same_files "$ref" "$run" || same="FILES DIFFER"
    [[ -z $wall1 ]] && wall1=$wall
    if [[ $np == 1 ]]; then
      [[ -z $best1 || $(echo "$wall < $best1" | bc) == 1 ]] && best1=$wall
    else
      [[ -z $best2 || $(echo "$wall < $best2" | bc) == 1 ]] && best2=$wall
    fi
    speed=$(echo "scale=2; $wall1 / $wall" | bc)
    merge=$(figure merge_seconds "$work/fig$np")
    share=$(awk -v m="$merge" -v c="$cpu" 'BEGIN { printf "%.4f", m / c }')
    amdahl=""
    for n in 16 64 256; do amdahl+=" $(awk -v s="$share" -v n="$n" 'BEGIN { printf "%.1f", 1 / (s + (1 - s) / n) }')"; done
    bytes=$(echo "scale=3; $(figure piece_bytes "$work/fig$np") / $(figure colourings "$work/fig$np")" | bc)
    printf '%-12s %-5s %9s %9s %9d %8s %s\n' "$c" "np$np" "$wall" "$cpu" $((rss / 1024)) "$speed" \
      "share $share /$amdahl / $bytes B / $(figure repeated_expansions "$work/fig$np") of $(figure expansions "$work/fig$np") ($same)"
    # Rank 0's other serial threads run beside the merge (a pipeline): the slowest of them bounds the
    # run as the merge does. Their shares of the CPU time, and Amdahl from the largest share; then
    # the same without what their waits cost while there was nothing to do (the merge and the reader
    # of pieces waiting for pieces, the messages' idle sleeps), which a busier rank 0 does not pay.
    # The pieces are read on several threads: their share is each one's (the sum over their number).
    awk -v c="$cpu" '
      function amdahl(s, n) { return 1 / (s + (1 - s) / n) }
      function line(label, m, t, g, d, r, s,   top) {
        top = m; if (t > top) top = t; if (g > top) top = g; if (d > top) top = d; if (r > top) top = r; if (s > top) top = s
        printf "%-18s %s: merge %.4f, taker %.4f, messages %.4f, decode (each) %.4f, records %.4f, spill %.4f; Amdahl from the largest: %.1f / %.1f / %.1f\n",
          "", label, m, t, g, d, r, s, amdahl(top, 16), amdahl(top, 64), amdahl(top, 256) }
      { f[$1] = $2 } END {
      k = f["decode_threads"] > 1 ? f["decode_threads"] : 1
      d = f["decode_seconds"] / c / k; r = f["record_seconds"] / c; s = f["spill_seconds"] / c
      line("serial threads of rank 0", f["merge_seconds"] / c, f["take_seconds"] / c, f["message_seconds"] / c, d, r, s)
      line("without idle waits", (f["merge_seconds"] - f["merge_wait_seconds"]) / c,
           (f["take_seconds"] - f["take_wait_seconds"]) / c, (f["message_seconds"] - f["message_idle_seconds"]) / c,
           (f["decode_seconds"] - f["decode_wait_seconds"]) / c / k, r, s) }' "$work/fig$np"
    # How the work was shared: the chunks of rank 0's own threads and their wait for a chunk (the
    # window full), and the other processes' share of the colourings and of the admissible ones
    # (each admissible colouring costs a canonical form: most of the walk's time).
    awk '{ f[$1] = $2 } END {
      printf "%-18s rank 0 walked %d of %d chunks, waiting %.1f s of %.1f s for one; other processes: %.0f %% of the colourings, %.0f %% of the admissible\n",
        "", f["local_chunks"], f["chunks"], f["local_wait_seconds"], f["run_seconds"],
        100 * f["remote_colourings"] / f["colourings"], 100 * f["remote_admissible"] / f["admissible"] }' "$work/fig$np"
  done
  probe_cores after
  done
  if [[ $repeat -gt 1 ]]; then
    echo "  fastest of $repeat runs: np1 $best1 s, np2 $best2 s, speed-up $(echo "scale=2; $best1 / $best2" | bc)"
  fi
  echo "  (kalvira 1 thread wall $plain_wall s)"
done
