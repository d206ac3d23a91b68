#!/bin/sh
# Reads back with GNU make and Ninja every rule the dependency fuzzer left (run it with
# KAVRELL_DEPS_READBACK=DIR over a corpus first; see fuzz/run.sh). In each case directory
# the files of the assembly exist under their names, rule.d is the rule, and targets and
# prerequisites list the names it must read back, each ended by a NUL byte. Checked:
#   make:  with the targets present and older than every file, they are up to date, and a
#          name misread is a missing file ("No rule to make target"); touching any one
#          file makes them out of date;
#   Ninja: a build edge with exactly those outputs and the rule as its depfile records,
#          by "ninja -t deps", exactly the prerequisites, in order.
# Ends with status 1 and the case named at the first rule either tool misreads.
#   fuzz/deps_readback.sh DIR
set -u
dir=$1
checked=0
failed=0
skipped=0
report() { echo "deps read-back: $case: $*"; failed=$((failed + 1)); }

# A name as a Ninja manifest writes a path: '$', blank and ':' escaped with '$'.
ninja_path() { printf '%s' "$1" | sed 's/\$/$$/g; s/ /$ /g; s/:/$:/g'; }

for case in "$dir"/case-*; do
  [ -d "$case" ] || continue
  (
    cd "$case" || exit 1
    # make: every target older than every file, then each file touched in turn.
    # Every name is relative to the case: "./" keeps touch from reading "-" as standard
    # output.
    xargs -0 -I{} touch -d '2000-01-01 00:00:00' -- ./{} < prerequisites
    xargs -0 -I{} touch -d '2000-01-02 00:00:00' -- ./{} < targets
    # The rule has no recipe; a terminal match-anything rule gives every target one, so
    # that make -q says whether it would run it. A name make misreads is a file that does
    # not exist, which that rule would make: status 1 before any touch.
    printf 'include rule.d\n%%:: ; @:\n' > Makefile.check
    first=$(tr '\0' '\n' < targets | head -n 1)
    make -q -f Makefile.check -- "$first" >make.log 2>&1
    status=$?
    if [ $status -ne 0 ]; then echo "make: status $status before any touch: $(head -n 2 make.log)"; exit 1; fi
    tr '\0' '\n' < prerequisites | while IFS= read -r file; do
      touch -d '2000-01-03 00:00:00' -- "./$file"
      if make -q -f Makefile.check -- "$first" >/dev/null 2>&1; then
        echo "make: touching '$file' left the targets up to date"; exit 1
      fi
      touch -d '2000-01-01 00:00:00' -- "./$file"
    done || exit 1

    # Ninja: the edge's outputs are the rule's targets; its depfile is the rule.
    outputs=$(tr '\0' '\n' < targets | while IFS= read -r t; do printf '%s ' "$(ninja_path "$t")"; done)
    rm -f .ninja_deps .ninja_log
    cat > build.ninja <<NINJA
rule copy
  command = cp rule.d rule.out.d && touch \$out
  depfile = rule.out.d
  deps = gcc
build $outputs: copy
NINJA
    if ! ninja >ninja.log 2>&1; then
      # Ninja's own limit on a path, not a misreading: said apart, not counted.
      if grep -q 'path has too many components' ninja.log; then echo "SKIP"; exit 0; fi
      echo "ninja: the build failed: $(tail -n 2 ninja.log)"; exit 1
    fi
    # The first line names the target; the files follow, indented by four blanks.
    ninja -t deps "$first" | sed -n '2,$ s/^    //p' > recorded
    tr '\0' '\n' < prerequisites > expected
    cmp -s recorded expected || { echo "ninja: recorded $(tr '\n' '|' < recorded) for $(tr '\n' '|' < expected)"; exit 1; }
  ) > "$case.result" 2>&1
  if [ "$(cat "$case.result")" = SKIP ]; then
    skipped=$((skipped + 1))
  elif [ -s "$case.result" ]; then
    report "$(cat "$case.result")"
  fi
  rm -f "$case.result"
  checked=$((checked + 1))
done
echo "deps read-back: $checked rules checked with make and Ninja, $failed misread" \
  "($skipped with a path of more components than Ninja takes)"
[ $failed -eq 0 ]
