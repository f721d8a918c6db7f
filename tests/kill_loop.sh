#!/usr/bin/env bash
# Kills (SIGKILL) every command that writes at a random moment of its run, round after round, and
# checks that every file it writes is then either the file from before the command or the whole
# file of an undisturbed run, and that its input files are untouched.
#   tests/kill_loop.sh KALVIRA [ROUNDS]     (ROUNDS defaults to 50; make test runs a few)
set -u
bin=$(realpath "$1")
rounds=${2:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
T=rotinvo   # rotation 2D, scalar field, minimum order 1: the folder and the parameter name

run() {  # run DIR ARGS...: one command on the sequence of DIR, in the foreground
    local dir=$1
    shift
    (cd "$dir" && exec "$bin" "$@" --min-order 1 -q --template "$dir/" </dev/null >/dev/null 2>&1)
}

# The commands: name, arguments, the files they replace, the statistics file they add to (or -).
names=(generate add-edge reduce independent latex draw)
args=("generate --edges 4" "add-edge --edges 4" "reduce --edges 5" "independent --edges 5"
      "latex --edges 5 --latex-source independent" "draw --edges 5 --latex-source independent")
outputs=("${T}4.txt ${T}4g.txt ${T}4_statistics.txt"
         "${T}5.txt ${T}5g.txt ${T}5_statistics.txt"
         "${T}5irred.txt ${T}5girred.txt"
         "${T}5indep.txt ${T}5gindep.txt ${T}5labels.txt"
         "${T}5indep.tex"
         "PICTURES")
appends=(- - "${T}5_statistics.txt" "${T}5_statistics.txt" - -)

# What differs between two whole runs: the folder named in records and pictures, the elapsed time
# of a statistics record, the date of a picture.
normal() {
    sed -e "s|$work/[a-z0-9]*/|ROOT/|g" -e 's/elapsed time .* seconds\./elapsed time T./' \
        -e 's/^%%CreationDate:.*/%%CreationDate: D/' "$1"
}
pictures() { (cd "$1/$T/${T}5" 2>/dev/null && ls) ; }

# The reference: every command run whole, with a copy of the folder before each one.
ref=$work/ref
mkdir -p "$ref"
declare -a ms
for i in "${!names[@]}"; do
    rm -rf "$work/before$i"
    cp -a "$ref" "$work/before$i"
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    if ! run "$ref" ${args[$i]}; then
        echo "the reference run of ${names[$i]} failed"
        exit 1
    fi
    ms[$i]=$(( ($(date +%s%N) - start) / 1000000 + 1 ))
done
[ -n "$(pictures "$ref")" ] || { echo "the reference drew no pictures"; exit 1; }

# The normalised whole outputs of each command.
declare -a filelist
for i in "${!names[@]}"; do
    files=${outputs[$i]}
    [ "$files" != PICTURES ] || files=$(pictures "$ref" | sed "s|^|${T}5/|")
    mkdir -p "$work/new$i/${T}5"
    # The files as this command left them: the folder before the next command.
    after=$ref
    [ "$i" -eq $((${#names[@]} - 1)) ] || after=$work/before$((i + 1))
    (cd "$after/$T" && cp --parents $files "$work/new$i/")
    (cd "$work/new$i" && find . -type f -exec sed -i -e "s|$work/[a-z0-9]*/|ROOT/|g" \
        -e 's/elapsed time .* seconds\./elapsed time T./' -e 's/^%%CreationDate:.*/%%CreationDate: D/' {} +)
    filelist[$i]=$files
done

failures=0
landed=0
fail() {
    echo "round $round, ${names[$i]} killed after ${delay} ms: $*"
    failures=$((failures + 1))
    # KILL_LOOP_KEEP=DIR keeps the folders of a failed round there.
    [ -z "${KILL_LOOP_KEEP:-}" ] || cp -a "$work" "$KILL_LOOP_KEEP/round$round-$i-$failures"
}

for round in $(seq 1 "$rounds"); do
    for i in "${!names[@]}"; do
        # KILL_LOOP_ONLY=NAME runs only that command.
        [ -z "${KILL_LOOP_ONLY:-}" ] || [ "${names[$i]}" = "$KILL_LOOP_ONLY" ] || continue
        # The state before the command, with every file it replaces holding an old text of its own.
        state=$work/state
        old=$work/old
        got=$work/got
        rm -rf "$state" "$old" "$got"
        cp -a "$work/before$i" "$state"
        mkdir -p "$old/${T}5" "$got"
        files=${filelist[$i]}
        for f in $files; do printf 'old %s\n' "$f" >"$old/$f"; done
        cp -a "$old/." "$state/$T/"
        inputs=$(cd "$state/$T" && find . -type f | sort | xargs md5sum)

        delay=$((RANDOM * 1000 / 32768 * ${ms[$i]} * 12 / 10000))
        # shellcheck disable=SC2086
        (cd "$state" && exec "$bin" ${args[$i]} --min-order 1 -q --template "$state/" \
            </dev/null >/dev/null 2>&1) &
        pid=$!
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        kill -KILL "$pid" 2>/dev/null && landed=$((landed + 1))
        wait "$pid" 2>/dev/null
        [ -z "${KILL_LOOP_TRACE:-}" ] || echo "${names[$i]} killed after $delay ms at $(date +%T.%N)"

        # Each file the command replaces is the old one or the new one (equal after normalising).
        mkdir -p "$got/${T}5"
        (cd "$state/$T" && cp --parents $files "$got/" 2>/dev/null)
        (cd "$got" && find . -type f -exec sed -i -e "s|$work/[a-z0-9]*/|ROOT/|g" \
            -e 's/elapsed time .* seconds\./elapsed time T./' -e 's/^%%CreationDate:.*/%%CreationDate: D/' {} +)
        for f in $files; do [ -f "$got/$f" ] || fail "$f is missing"; done
        notNew=$(diff -rq "$got" "$work/new$i" | grep '^Files ' | sed -e "s|^Files $got/||" -e 's| and .*||')
        for f in $notNew; do
            cmp -s "$got/$f" "$old/$f" || fail "$f is neither the old nor the new file"
        done
        if [ "${appends[$i]}" != - ]; then
            # The command's record is appended whole or not at all: the file before the command, or
            # the file before the next one.
            f=${appends[$i]}
            normal "$state/$T/$f" >"$work/got.txt"
            if ! cmp -s "$work/got.txt" <(normal "$work/before$i/$T/$f") &&
               ! cmp -s "$work/got.txt" <(normal "$work/before$((i + 1))/$T/$f"); then
                fail "$f is neither the old file nor the old file with one whole record"
            fi
        fi
        # The files that the command only reads are as they were; a kill leaves temporary files
        # (NAME.tmp<pid>.<n>) and the lock file, nothing else.
        now=$(cd "$state/$T" && find . -type f | sort | xargs md5sum)
        for f in $files ${appends[$i]}; do
            now=$(echo "$now" | grep -v "  \./$f\$")
            inputs=$(echo "$inputs" | grep -v "  \./$f\$")
        done
        now=$(echo "$now" | grep -Ev '\.tmp[0-9]+\.[0-9]+$|\.lock$')
        [ "$now" = "$inputs" ] || fail "an input file changed or an unknown file appeared: $(diff <(echo "$inputs") <(echo "$now") | head -5)"
    done
done

echo "$rounds rounds of ${#names[@]} commands, $landed kills during a run, $failures damaged files"
[ "$failures" -eq 0 ]
