#!/bin/sh
# The command line of kavrell-deps: its own options, standard output as "-", and the rule
# file written as kavrell writes its outputs (never through a planted link, never in part,
# nothing left behind).
#
#   cli_test.sh KAVRELL_DEPS SCRATCH
set -u
deps=$1
scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf '%%TYPE VEP2, 512.\nNOP.\n' > prog.asc
rule='prog.s19 prog.lst prog.sym prog.tab: prog.asc'

"$deps" --help >out.txt 2>err.txt || fail "--help: status $?"
grep -q -- '-o FILE' out.txt && grep -q -- '--full-paths' out.txt || fail "--help text: $(cat out.txt)"
[ -e --help.asc ] || [ -s err.txt ] && fail "--help taken as a source name"
"$deps" --version >out.txt 2>&1 || fail "--version: status $?"
[ "$(cat out.txt)" = "kavrell-deps 5.0" ] || fail "--version text: $(cat out.txt)"

"$deps" -o - prog >out.txt 2>err.txt || fail "-o -: status $?"
[ "$(cat out.txt)" = "$rule" ] || fail "-o - did not write the rule to standard output"
[ -e ./- ] && fail "-o - wrote a file named -"
"$deps" -- prog /NOLIST >out.txt || fail "--: status $?"
[ "$(cat out.txt)" = "prog.s19 prog.sym prog.tab: prog.asc" ] || fail "-- then kavrell's options: $(cat out.txt)"

# A link planted at the name a fixed temporary would have: neither followed nor kept.
echo "precious" > victim
for planted in rule.d.tmp .rule.d.tmp; do ln -s victim "$planted"; done
"$deps" -o rule.d prog || fail "-o rule.d: status $?"
[ "$(cat victim)" = "precious" ] || fail "the victim of the planted link was written"
[ -L rule.d ] && fail "rule.d became a link"
[ "$(cat rule.d)" = "$rule" ] || fail "rule.d does not hold the rule"
rm -f rule.d.tmp .rule.d.tmp

# 20 runs at once on one name: every one succeeds, and the file is one whole rule.
i=0
while [ $i -lt 20 ]; do
  ( "$deps" -o same.d prog 2>>same.err; echo $? >> same.status ) &
  i=$((i + 1))
done
wait
[ "$(sort -u same.status)" = 0 ] || fail "20 runs at once: statuses $(sort same.status | uniq -c | tr '\n' ' '), $(head -1 same.err)"
[ "$(cat same.d)" = "$rule" ] || fail "20 runs at once: same.d is not the rule"

# A rename that fails (a directory stands at the name): status 3 and no file left behind.
mkdir taken.d
"$deps" -o taken.d prog 2>err.txt
status=$?
[ $status -eq 3 ] || fail "-o onto a directory: status $status"
grep -q 'cannot write taken.d' err.txt || fail "-o onto a directory: $(cat err.txt)"
[ "$(ls -A | grep -c -v -x -e prog.asc -e victim -e rule.d -e same.d -e same.err -e same.status -e taken.d -e out.txt -e err.txt)" = 0 ] ||
  fail "files left behind: $(ls -A)"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "kavrell-deps command line: all passed"
