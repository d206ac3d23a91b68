#!/bin/sh
# Makes the seed corpora from the examples and the end-to-end cases:
#   corpus/assembly/     one input a source; a source's include follows the marker line
#                        and is named inc.asc, as the fuzzer holds it
#   corpus/commandline/  the argument lists of the end-to-end cases, one argument a line
# Run from anywhere; it replaces both directories.
set -eu
fuzz=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$fuzz")
rm -rf "$fuzz/corpus"
mkdir -p "$fuzz/corpus/assembly" "$fuzz/corpus/commandline"

# seed <name> <main> [<include name> <include file>]
seed() {
  out=$fuzz/corpus/assembly/$1.asc
  if [ $# -ge 4 ]; then
    sed "s/%INCLUDE '$3'/%INCLUDE 'inc.asc'/" "$2" > "$out"
    printf '\n//== inc.asc ==\n' >> "$out"
    cat "$4" >> "$out"
  else
    cp "$2" "$out"
  fi
}

for dir in "$root"/examples/*/; do
  name=$(basename "$dir")
  main=$dir$name.asc
  [ -f "$main" ] || continue
  include=$(sed -n "s/^%INCLUDE '\([^']*\)'.*/\1/p" "$main" | head -n 1)
  if [ -n "$include" ] && [ -f "$dir$include" ]; then
    seed "example-$name" "$main" "$include" "$dir$include"
  else
    seed "example-$name" "$main"
  fi
done
for dir in "$root"/tests/e2e/cases/*/; do
  name=$(basename "$dir")
  for main in "$dir"*.asc; do
    [ -f "$main" ] || continue
    base=$(basename "$main" .asc)
    include=$(sed -n "s/^%INCLUDE '\([^']*\)'.*/\1/p" "$main" | head -n 1)
    if [ -n "$include" ] && [ -f "$dir$include" ]; then
      seed "e2e-$name-$base" "$main" "$include" "$dir$include"
    else
      seed "e2e-$name-$base" "$main"
    fi
  done
  if [ -f "$dir/args" ]; then
    sed 's|\$DIR/||g' "$dir/args" > "$fuzz/corpus/commandline/e2e-$name"
  fi
done
