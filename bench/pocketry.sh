#!/usr/bin/env bash
# Benchmark of Pocketry's unattended backup against cp and the file tools.
# Not a test: it prints the medians of alternating runs and their ratios.
#
#   bench/pocketry.sh BINDIR [WORKDIR]
#
# BINDIR holds the built Pocketry and zipbench (build/bin). WORKDIR (default
# /tmp/karvel-pk-bench) receives the corpus of bench/corpus.py (the 5,000
# small files only), a folder device "Phone" whose storage "Card" holds
# them, a settings home and the outputs.
#
# Two measurements, each with a warm-up pair and then REPS pairs (default 7)
# run alternately, ours first:
#   plain  "Pocketry <task> /force /close" without compression, against
#          cp -r --preserve=timestamps of the same folder;
#   gzip   the same task with "Compress files", against
#          zipbench gzip-each --level 6 on the same files (the file tools'
#          own speed for a gzip file per file).
# For each: the median wall time of ours and of the reference, the median of
# the pairwise wall-time ratios, and the same for processor time (user +
# system). The load average before and after is printed too: on a busy
# machine a slow moment hits both sides of a pair alike.
#
# Environment: REPS (pairs per measurement), ONLY=plain|gzip.
set -euo pipefail

bin=$(readlink -f "${1:?usage: pocketry.sh BINDIR [WORKDIR]}")
work=${2:-/tmp/karvel-pk-bench}
reps=${REPS:-7}
only=${ONLY:-}
here=$(dirname "$(readlink -f "$0")")

[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

mkdir -p "$work"
python3 "$here/corpus.py" "$work/corpus" 0
card="$work/platform/devices/phone/Card"
if [ ! -d "$card" ]; then
    mkdir -p "$(dirname "$card")"
    cp -r --preserve=timestamps "$work/corpus/small" "$card"
fi
printf '[Device]\nFriendlyName=Phone\nManufacturer=Bench\n' > "$work/platform/devices/phone/device.ini"
printf '[Machine]\nActions=record\n[Devices]\nSources=folder\n' > "$work/platform/platform.ini"
mapfile -t files < <(cd "$card" && find . -type f -name '*.dat' | sort)

out="$work/out"
task() { # NAME CONFIG
    printf '[Config]\nDeviceName=Phone\nDestination=%s\nOverwrite=1\n%s\nDirCount=1\n[Directories]\nDir00=Card\n' \
        "$out/pk" "$2" > "$work/$1.pkj"
}
task plain "Compress=0"
task gzip "Compress=1"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export KARVEL_PLATFORM_ROOT="$work/platform" KARVEL_LOGON_TYPE=batch LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"

clean() {
    rm -rf "$out"
    (cd "$card" && find . -name '*.gz' -delete)
    mkdir -p "$out"
}

# once CMD...: one run in the device's storage folder; sets wall and cpu.
once() {
    clean
    (cd "$card" && /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt") || {
        echo "FAILED: $*" >&2; cat "$work/err.txt" >&2; exit 1; }
    read -r wall user sys < <(tail -n 1 "$work/time.txt")
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

# pair LABEL TARGET -- OURS... -- THEIRS...
pair() {
    local label=$1 target=$2; shift 3
    local ours=() theirs=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    theirs=("$@")
    once "${ours[@]}"; once "${theirs[@]}" # warm-up
    local ow=() tw=() rw=() oc=() tc=() rc=() i
    for ((i = 0; i < reps; ++i)); do
        once "${ours[@]}"; ow+=("$wall"); oc+=("$cpu")
        once "${theirs[@]}"; tw+=("$wall"); tc+=("$cpu")
        rw+=("$(ratio "${ow[-1]}" "$wall")"); rc+=("$(ratio "${oc[-1]}" "$cpu")")
    done
    printf '| %s | %s s | %s s | %.2f | %s s | %s s | %.2f | %s |\n' "$label" \
        "$(printf '%s\n' "${ow[@]}" | median)" "$(printf '%s\n' "${tw[@]}" | median)" "$(printf '%s\n' "${rw[@]}" | median)" \
        "$(printf '%s\n' "${oc[@]}" | median)" "$(printf '%s\n' "${tc[@]}" | median)" "$(printf '%s\n' "${rc[@]}" | median)" \
        "$target"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
echo "| measurement | ours (wall) | reference (wall) | median ratio | ours (cpu) | reference (cpu) | median ratio | target (wall) |"
echo "| --- | --- | --- | --- | --- | --- | --- | --- |"
if [ "$only" != gzip ]; then
    pair "plain backup, 5000 files (vs cp -r --preserve=timestamps)" "<= 1.5" -- \
        "$bin/Pocketry" "$work/plain.pkj" /force /close -- cp -r --preserve=timestamps "$card" "$out/cp"
fi
if [ "$only" != plain ]; then
    pair "gzip backup, 5000 files (vs zipbench gzip-each --level 6)" "<= 1.2" -- \
        "$bin/Pocketry" "$work/gzip.pkj" /force /close -- "$bin/zipbench" gzip-each --level 6 "${files[@]}"
fi
clean
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
