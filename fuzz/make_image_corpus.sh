#!/bin/sh
# Makes the seed corpora of the image tools' fuzzers from the end-to-end cases:
#   corpus/image/    byte 0 the reader (0 image, 1 .sym, 2 .tab); an image has the four
#                    option bytes of its case (type, ROM size, base, symbol file) and its
#                    .sym after the marker line
#   corpus/decoder/  every word of the case images, with each VEP type
#   corpus/deps/     source and include names with the characters make and Ninja read
#                    specially, and command lines
# Run from anywhere; it replaces those three directories.
set -eu
fuzz=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$fuzz")
rm -rf "$fuzz/corpus/image" "$fuzz/corpus/decoder" "$fuzz/corpus/deps"
mkdir -p "$fuzz/corpus/image" "$fuzz/corpus/decoder" "$fuzz/corpus/deps"

byte() { printf "\\$(printf '%03o' "$1")"; }

for dir in "$root"/tests/e2e/cases/*/; do
  name=$(basename "$dir")
  for image in "$dir"expected/*.s19; do
    [ -f "$image" ] || continue
    base=$(basename "$image" .s19)
    source=$dir$base.asc
    [ -f "$source" ] || source=$(ls "$dir"*.asc 2>/dev/null | head -n 1)
    [ -f "$source" ] || continue
    type=$(sed -n 's/^%TYPE VEP\([123]\), *\([0-9]*\)\..*/\1/p' "$source" | head -n 1)
    size=$(sed -n 's/^%TYPE VEP\([123]\), *\([0-9]*\)\..*/\2/p' "$source" | head -n 1)
    [ -n "$type" ] || continue
    case $size in 256) s=0 ;; 512) s=1 ;; 1024) s=2 ;; 1536) s=3 ;; *) s=4 ;; esac
    # The fuzzer's bases: 0, $100, $10000, $20000, $80000000, $FFFF0000.
    b=0
    if [ -f "$dir/args" ]; then
      case $(tr '\n' ' ' < "$dir/args") in
        *'/SRECBASE $10000'*) b=2 ;; *'/SRECBASE $80000000'*) b=4 ;; *'/SRECBASE $20000'*) b=3 ;;
      esac
    fi
    out=$fuzz/corpus/image/$name-$base
    { byte 0; byte $((type - 1)); byte $s; byte $b; byte 0; cat "$image"; } > "$out.s19"
    sym=${image%.s19}.sym
    if [ -f "$sym" ]; then
      { byte 0; byte $((type - 1)); byte $s; byte $b; byte 1; cat "$image"
        printf '\n//== sym ==\n'; cat "$sym"; } > "$out-sym.s19"
      { byte 1; cat "$sym"; } > "$out.sym"
    fi
    tab=${image%.s19}.tab
    [ -f "$tab" ] && { byte 2; cat "$tab"; } > "$out.tab"
    # Every data word of the image, once per type.
    sed -n 's/^S1..\(....\)\(.*\)..\r\{0,1\}$/\2/p' "$image" | fold -w 8 | grep -E '^[0-9A-F]{8}$' |
      sort -u | while read -r word; do
        for t in 0 1 2; do
          { for i in 1 3 5 7; do byte $((0x$(echo "$word" | cut -c$i-$((i + 1))))); done
            byte $t; } > "$fuzz/corpus/decoder/$word-$t"
        done
      done
  done
done

# deps: one item a line; the source name first, then includes, or options after '/'.
n=0
deps_seed() {
  n=$((n + 1))
  printf '%s' "$1" > "$fuzz/corpus/deps/seed-$n"
}
deps_seed 'prog'
deps_seed "$(printf 'prog\nlib/evt lib.inc\n/NOLIST')"
deps_seed "$(printf 'my dir/prog.asc\nlib $1 #2/a.inc\nb:c.inc')"
deps_seed "$(printf 'a;b\nx.inc')"
deps_seed "$(printf 'per%%cent\n50%%.inc')"
deps_seed "$(printf 'prog\na\\\\ b.inc\nc\\\\#d.inc\ne*f.inc\n/NOTABLES\n/NOSREC')"
deps_seed "$(printf 'prog\nx(y).inc\nu=v.inc\n~home.inc\n[set].inc')"
deps_seed "$(printf 'prog\nsame.inc\nsame.inc\n/SRECWIDTH\n20')"
deps_seed "$(printf 'prog\n\xe9t\xe9.inc\n/HALT')"
deps_seed 'prog
end blank.inc 
end colon:
 lead blank.inc'
deps_seed "$(printf 'prog\n-dash.inc\nd/e/f/g.inc')"
