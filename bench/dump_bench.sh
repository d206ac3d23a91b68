#!/usr/bin/env bash
# kavrell-dump against the assembly that wrote its input: the .sym of the labels workload
# (10^6 labels, 28 MB), dumped as text and as JSON, each timed in pairs with the assembly
# of its source in the same run (wall time and peak memory by bench/measure, output to
# /dev/null). Targets: each form in at most 0.25x the assembly's time, with a peak of at
# most 2x the file.
#
#   bench/dump_bench.sh [LABELS]       default 1000000
#   RUNS=7 bench/dump_bench.sh         more pairs (default 5); medians of the pairs' ratios
#   KAVRELL_DUMP=/path/to/kavrell-dump bench/dump_bench.sh   another dump, e.g. an older one
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
labels=${1:-1000000}
runs=${RUNS:-5}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVRELL_TESTS=OFF \
  -DKAVRELL_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target kavrell kavrell-dump gensource measure >/dev/null
kavrell=$build/src/kavrell
dump=${KAVRELL_DUMP:-$build/src/dump/kavrell-dump}
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrell-dump-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/gensource" labels "$labels" "$work"
(cd "$work" && "$kavrell" labels.asc >/dev/null)
bytes=$(wc -c <"$work/labels.sym")

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf 'labels %d, labels.sym %d bytes, %d pairs\n' "$labels" "$bytes" "$runs"
for form in text json; do
  flag=()
  [ "$form" = json ] && flag=(--json)
  : >"$work/a.txt"
  : >"$work/d.txt"
  for ((r = 0; r < runs; r++)); do
    (cd "$work" && "$build/bench/measure" "$work/a.txt" "$kavrell" labels.asc)
    "$build/bench/measure" "$work/d.txt" "$dump" "${flag[@]}" "$work/labels.sym"
  done
  ratio=$(paste "$work/a.txt" "$work/d.txt" | awk '{ print $4 / ($1 > 0 ? $1 : 0.0001) }' | median)
  asm=$(awk '{ print $1 }' "$work/a.txt" | median)
  secs=$(awk '{ print $1 }' "$work/d.txt" | median)
  peak=$(awk '{ print $2 }' "$work/d.txt" | median)
  status=$(awk '{ print $3 }' "$work/d.txt" | sort -u | tr '\n' ' ')
  awk -v f="$form" -v a="$asm" -v s="$secs" -v r="$ratio" -v p="$peak" -v b="$bytes" -v st="$status" 'BEGIN {
    x = p * 1024 / b
    # A dump that failed (or was not found) proves nothing, however fast it was.
    ok = st == "0 "
    printf "dump %-4s %.3f s (assembly %.3f s): %.3fx the assembly (<= 0.25: %s), peak %.1f MB = %.2fx the file (<= 2.0: %s), status %s\n",
           f, s, a, r, ok && r <= 0.25 ? "met" : "NOT MET", p / 1024, x, ok && x <= 2.0 ? "met" : "NOT MET", st }'
done
