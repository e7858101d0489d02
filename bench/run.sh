#!/usr/bin/env bash
# Benchmark of the file tools against Info-ZIP zip, gzip, 7-Zip and cp.
# Not a test: it prints, from one run on this machine, the ratio of our time
# to theirs and our peak memory.
#
#   bench/run.sh ZIPBENCH [WORKDIR]
#
# ZIPBENCH is the built driver (build/bin/zipbench); WORKDIR (default
# /tmp/karvel-bench) receives the corpus (about 340 MiB, kept for the next
# run) and the outputs. Installs what it lacks (GNU time, zip, p7zip) with
# apt-get.
#
# Each measurement runs ours and the reference once to warm the caches, then
# alternately REPS times each (default 5), and prints the median of our
# times, the median of theirs and the median of the pairwise ratios: on a
# busy machine a slow moment then hits both sides of a pair alike.
#
# Environment: REPS (pairs per measurement), ONLY=small|big (one corpus).
set -euo pipefail

bench=$(readlink -f "${1:?usage: run.sh ZIPBENCH [WORKDIR]}")
work=${2:-/tmp/karvel-bench}
reps=${REPS:-5}
only=${ONLY:-}
here=$(dirname "$(readlink -f "$0")")

need=()
[ -x /usr/bin/time ] || need+=(time)
command -v zip >/dev/null || need+=(zip)
command -v 7z >/dev/null || need+=(p7zip-full)
command -v gzip >/dev/null || need+=(gzip)
if [ ${#need[@]} -gt 0 ]; then
    sudo=; [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y "${need[@]}" >/dev/null
fi

mkdir -p "$work/out"
python3 "$here/corpus.py" "$work/corpus"
cd "$work/corpus"
out="$work/out"
password="bench-Password-1234"
mapfile -t small < <(find small -type f -name '*.dat' | sort)

clean() {
    rm -f "$out"/*.zip "$out"/*.z[0-9]* "$out"/*.gz "$out"/copy.bin
    find small -name '*.gz' -delete
}

# once NAME CMD...: one run; sets last_secs and last_kib.
once() {
    clean
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$out/time.txt" "$@" >/dev/null 2>"$out/err.txt" || {
        echo "FAILED: $*" >&2; cat "$out/err.txt" >&2; exit 1; }
    t1=$(date +%s%N)
    last_secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    last_kib=$(tail -n 1 "$out/time.txt")
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

peak=0
# pair LABEL TARGET -- OURS... -- THEIRS...
pair() {
    local label=$1 target=$2; shift 3
    local ours=() theirs=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    theirs=("$@")
    once "${ours[@]}"; once "${theirs[@]}" # warm-up
    local os=() ts=() rs=() i
    for ((i = 0; i < reps; ++i)); do
        once "${ours[@]}"; os+=("$last_secs")
        [ "$last_kib" -gt "$peak" ] && peak=$last_kib
        once "${theirs[@]}"; ts+=("$last_secs")
        rs+=("$(awk -v a="${os[-1]}" -v b="$last_secs" 'BEGIN { printf "%.3f", a / b }')")
    done
    printf '| %s | %s s | %s s | %.2f | %s |\n' "$label" "$(printf '%s\n' "${os[@]}" | median)" \
        "$(printf '%s\n' "${ts[@]}" | median)" "$(printf '%s\n' "${rs[@]}" | median)" "$target"
}

echo "| measurement | ours | reference | median ratio | target |"
echo "| --- | --- | --- | --- | --- |"
if [ "$only" != big ]; then
    pair "zip -6, 5000 small files (vs zip -6)" "<= 1.0" -- \
        "$bench" zip --level 6 "$out/a.zip" small -- zip -q -r -6 "$out/a.zip" small
    pair "zip -1, 5000 small files (vs zip -1)" "<= 1.0" -- \
        "$bench" zip --level 1 "$out/a.zip" small -- zip -q -r -1 "$out/a.zip" small
    pair "gzip -6, 5000 small files, a .gz each, one process (vs gzip -k -6)" "<= 1.0" -- \
        "$bench" gzip-each --level 6 "${small[@]}" -- gzip -k -6 "${small[@]}"
    pair "AES-256 zip, 5000 small files (vs 7z -mem=AES256 -mmt=1)" "<= 1.0" -- \
        "$bench" zip --level 6 --aes 3 --password "$password" "$out/a.zip" small -- \
        7z a -tzip -mem=AES256 -mmt=1 -p"$password" "$out/a.zip" small
fi
if [ "$only" != small ]; then
    cat big.bin > /dev/null
    pair "zip -6, 256 MiB file (vs zip -6)" "<= 1.0" -- \
        "$bench" zip --level 6 "$out/a.zip" big.bin -- zip -q -6 "$out/a.zip" big.bin
    pair "zip -1, 256 MiB file (vs zip -1)" "<= 1.0" -- \
        "$bench" zip --level 1 "$out/a.zip" big.bin -- zip -q -1 "$out/a.zip" big.bin
    pair "gzip -6, 256 MiB file (vs gzip -6 -c > file)" "<= 1.0" -- \
        "$bench" gzip --level 6 big.bin "$out/a.gz" -- sh -c 'gzip -6 -c big.bin > "$1"' sh "$out/a.gz"
    pair "AES-256 zip, 256 MiB file (vs 7z -mem=AES256 -mmt=1)" "<= 1.0" -- \
        "$bench" zip --level 6 --aes 3 --password "$password" "$out/a.zip" big.bin -- \
        7z a -tzip -mem=AES256 -mmt=1 -p"$password" "$out/a.zip" big.bin
    pair "copy, 256 MiB file (vs cp)" "<= 1.1" -- \
        "$bench" copy big.bin "$out/copy.bin" -- cp big.bin "$out/copy.bin"
    pair "zip -6 + verify, 256 MiB file (vs our zip -6 alone)" "-" -- \
        "$bench" zip --level 6 --verify "$out/a.zip" big.bin -- "$bench" zip --level 6 "$out/a.zip" big.bin
fi
clean
echo
echo "Peak memory of our runs: $((peak / 1024)) MiB (target below 64 MiB)"
