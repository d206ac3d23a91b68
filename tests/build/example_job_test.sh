#!/bin/sh
# The example job (examples/run_example.cmake) in a folder that fits the debugger table
# and in one nine levels deeper, which does not: the first writes and lists the four
# files; the second assembles with /NOTABLES, says so in one line that names the folder
# and the limit, and lists the two files it wrote.
#
#   example_job_test.sh CMAKE KAVRELL SOURCE_DIR
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 CMAKE KAVRELL SOURCE_DIR" >&2
  exit 2
fi
cmake=$1
kavrell=$2
source=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrell-example.XXXXXX") || exit 1
work=$(cd "$work" && pwd -P)
fail() { echo "example job: $*; the runs are kept in $work" >&2; exit 1; }

# run NAME FOLDER: the job in FOLDER (which it makes), its console in $work/NAME.log.
run() {
  "$cmake" -DKAVRELL="$kavrell" -DSOURCE="$source/examples/pwm" -DWORK="$2" -DNAME=pwm \
    -P "$source/examples/run_example.cmake" >"$work/$1.log" 2>&1 ||
    { cat "$work/$1.log" >&2; fail "the job failed in $2"; }
}

shallow=$work/shallow
run shallow "$shallow"
for ext in s19 lst sym tab; do
  [ -f "$shallow/pwm.$ext" ] || fail "no pwm.$ext in a folder that fits"
  grep -qx "  $shallow/pwm.$ext" "$work/shallow.log" || fail "pwm.$ext is not listed"
done
if grep -q NOTABLES "$work/shallow.log"; then fail "the tables were left out in a folder that fits"; fi

deep=$work
for i in 1 2 3 4 5 6 7 8 9; do deep=$deep/folder_$i; done
run deep "$deep"
for ext in s19 lst; do
  [ -f "$deep/pwm.$ext" ] || fail "no pwm.$ext in the deep folder"
done
for ext in sym tab; do
  [ ! -e "$deep/pwm.$ext" ] || fail "pwm.$ext was written in the deep folder"
done
grep -q "^The folder $deep is [0-9]* characters long in short form, more than the 80 .*/NOTABLES" \
  "$work/deep.log" || { cat "$work/deep.log" >&2; fail "no line says that the tables were left out"; }
rm -rf "$work"
exit 0
