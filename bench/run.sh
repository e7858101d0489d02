#!/usr/bin/env bash
# Benchmark of the file tools against Info-ZIP zip, gzip, 7-Zip and cp.
# Not a test: it prints, from one run on this machine, the ratio of our time
# to theirs and our peak memory.
#
#   bench/run.sh ZIPBENCH [WORKDIR]
#
# ZIPBENCH is the built driver (build/bin/zipbench); WORKDIR (default
# /tmp/karvel-bench) receives the corpus (about 700 MiB, kept for the next
# run) and the outputs. Needs python3, zip, gzip, 7z and GNU time
# (/usr/bin/time).
set -euo pipefail

bench=$(readlink -f "${1:?usage: run.sh ZIPBENCH [WORKDIR]}")
work=${2:-/tmp/karvel-bench}
here=$(dirname "$(readlink -f "$0")")
mkdir -p "$work/out"
python3 "$here/corpus.py" "$work/corpus"
cd "$work/corpus"
out="$work/out"
password="bench-Password-1234"

# run NAME COMMAND...: seconds and peak KiB of one run (caches warm: every
# command reads the same corpus right before).
declare -A secs kib
run() {
    local name=$1; shift
    rm -f "$out"/*.zip "$out"/*.z[0-9]* "$out"/*.gz "$out"/copy.bin "$out"/*.7z
    /usr/bin/time -f "%e %M" -o "$out/time.txt" "$@" >/dev/null 2>"$out/err.txt" || {
        echo "FAILED: $name" >&2; cat "$out/err.txt" >&2; exit 1; }
    read -r secs[$name] kib[$name] < "$out/time.txt"
}

# gzip has no archive of many files: both sides compress each small file
# into its own .gz, one process per file.
gzip_each() { # TOOL
    find small -type f -name '*.dat' | sort | while read -r f; do
        case $1 in
        ours) "$bench" gzip --level 6 "$f" "$out/one.gz" ;;
        gzip) gzip -6 -c "$f" > "$out/one.gz" ;;
        esac
    done
}
export -f gzip_each
export bench out

cat big.bin > /dev/null
for corpus in big small; do
    if [ $corpus = big ]; then files=(big.bin); else files=(small); fi
    run "ours-zip6-$corpus" "$bench" zip --level 6 "$out/a.zip" "${files[@]}"
    run "infozip6-$corpus" zip -q -r -6 "$out/a.zip" "${files[@]}"
    run "ours-zip1-$corpus" "$bench" zip --level 1 "$out/a.zip" "${files[@]}"
    run "infozip1-$corpus" zip -q -r -1 "$out/a.zip" "${files[@]}"
    run "ours-aes-$corpus" "$bench" zip --level 6 --aes 3 --password "$password" "$out/a.zip" "${files[@]}"
    run "7z-aes-$corpus" 7z a -tzip -mem=AES256 -mmt=1 -p"$password" "$out/a.zip" "${files[@]}"
done
run "ours-gzip6-big" "$bench" gzip --level 6 big.bin "$out/a.gz"
run "gzip6-big" gzip -6 -k -c big.bin
run "ours-gzip6-small" bash -c 'gzip_each ours'
run "gzip6-small" bash -c 'gzip_each gzip'
run "ours-copy" "$bench" copy big.bin "$out/copy.bin"
run "cp" cp big.bin "$out/copy.bin"
run "ours-verify-big" "$bench" zip --level 6 --verify "$out/a.zip" big.bin

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
row() { # LABEL OURS THEIRS TARGET
    printf '| %s | %s s | %s s | %s | %s |\n' "$1" "${secs[$2]}" "${secs[$3]}" \
        "$(ratio "${secs[$2]}" "${secs[$3]}")" "$4"
}

echo
echo "| measurement | ours | reference | ratio | target |"
echo "| --- | --- | --- | --- | --- |"
row "zip -6, 512 MiB file (vs zip -6)" ours-zip6-big infozip6-big "<= 1.0"
row "zip -6, 5000 small files (vs zip -6)" ours-zip6-small infozip6-small "<= 1.0"
row "zip -1, 512 MiB file (vs zip -1)" ours-zip1-big infozip1-big "<= 1.0"
row "zip -1, 5000 small files (vs zip -1)" ours-zip1-small infozip1-small "<= 1.0"
row "gzip -6, 512 MiB file (vs gzip -6)" ours-gzip6-big gzip6-big "<= 1.0"
row "gzip -6, 5000 files, a process each (vs gzip -6)" ours-gzip6-small gzip6-small "<= 1.0"
row "AES-256 zip, 512 MiB file (vs our plain zip)" ours-aes-big ours-zip6-big "<= 1.15"
row "AES-256 zip, 5000 small files (vs our plain zip)" ours-aes-small ours-zip6-small "<= 1.15"
row "AES-256 zip, 512 MiB file (vs 7z -mem=AES256 -mmt=1)" ours-aes-big 7z-aes-big "-"
row "AES-256 zip, 5000 small files (vs 7z -mem=AES256 -mmt=1)" ours-aes-small 7z-aes-small "-"
row "copy, 512 MiB file (vs cp)" ours-copy cp "<= 1.1"
row "zip -6 + verify, 512 MiB file (vs zip -6 alone)" ours-verify-big ours-zip6-big "-"
peak=0
for k in "${!kib[@]}"; do
    case $k in ours-*) [ "${kib[$k]}" -gt "$peak" ] && peak=${kib[$k]} ;; esac
done
echo
echo "Peak memory of our runs: $((peak / 1024)) MiB (target below 64 MiB)"
