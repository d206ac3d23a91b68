#!/bin/sh
# The command line of kavrell-dump: options, messages on standard error, exit statuses.
#
#   cli_test.sh KAVRELL_DUMP PWM_EXPECTED_DIR SCRATCH
set -u
dump=$1
pwm=$2
scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
failures=0

expect() {
  want_status=$1 want_err=$2
  shift 3
  "$dump" "$@" >out.txt 2>err.txt
  status=$?
  err=$(head -n 1 err.txt)
  if [ "$status" != "$want_status" ] || [ "$err" != "$want_err" ]; then
    echo "FAIL: kavrell-dump $*"
    echo "  status $status (want $want_status), stderr: $err"
    echo "  want stderr: $want_err"
    failures=$((failures + 1))
  fi
}

expect 0 "" -- --help
for option in --json --kind --version; do
  grep -q -- "^  $option " out.txt || { echo "FAIL: --help does not name $option"; failures=$((failures + 1)); }
done
expect 0 "" -- --version
expect 2 "kavrell-dump: no file named" --
expect 2 "kavrell-dump: The following argument was not expected: -x" -- -x
expect 2 "kavrell-dump: --kind: 'lst' is neither sym nor tab" -- --kind lst "$pwm/pwm.sym"
expect 2 "kavrell-dump: pwm.s19: the name ends in neither .sym nor .tab; say which with --kind" -- pwm.s19
expect 2 "kavrell-dump: nothere.sym: cannot read: No such file or directory" -- nothere.sym

expect 0 "" -- "$pwm/pwm.sym"
grep -q '^  PWM_HIGH  *0  *\$000$' out.txt || { echo "FAIL: label line of PWM_HIGH"; failures=$((failures + 1)); }
expect 0 "" -- --json "$pwm/pwm.tab"
grep -q '"title": "VEP Micro Assembler Interface Table"' out.txt || { echo "FAIL: JSON title"; failures=$((failures + 1)); }
# Another name: --kind says what the file is.
cp "$pwm/pwm.tab" table.bin
expect 0 "" -- --kind tab table.bin

# A cut file is shown as far as it goes, with the offset of the damage.
head -c 40 "$pwm/pwm.sym" > cut.sym
expect 1 "kavrell-dump: cut.sym: offset 28: the file ends inside a label record" -- cut.sym
grep -q '^damaged at offset 28 (\$001C): the file ends inside a label record$' out.txt ||
  { echo "FAIL: damage line in the text"; failures=$((failures + 1)); }

# The kind is the extension of the file's own name, not a dot in a folder's name.
mkdir -p tables.sym tables.tab
cp "$pwm/pwm.tab" tables.sym/pwm.tab
cp "$pwm/pwm.sym" tables.tab/pwm.sym
expect 0 "" -- tables.sym/pwm.tab
grep -q '^header:$' out.txt || { echo "FAIL: a .tab in a folder named .sym not read as a .tab"; failures=$((failures + 1)); }
expect 0 "" -- tables.tab/pwm.sym
grep -q '^labels: ' out.txt || { echo "FAIL: a .sym in a folder named .tab not read as a .sym"; failures=$((failures + 1)); }
expect 2 "kavrell-dump: tables.sym/noext: the name ends in neither .sym nor .tab; say which with --kind" -- tables.sym/noext

# Standard input as "-", with its kind named.
expect 0 "" -- --kind sym - < "$pwm/pwm.sym"
grep -q '^  PWM_HIGH  *0  *\$000$' out.txt || { echo "FAIL: the .sym from standard input"; failures=$((failures + 1)); }
expect 1 "kavrell-dump: <standard input>: offset 28: the file ends inside a label record" -- --kind sym - < cut.sym

# Only regular files, and no more than the format holds: a device, a FIFO without a
# writer and a table too long are refused at once; endless standard input is cut off.
expect 2 "kavrell-dump: /dev/zero: cannot read: it is no regular file" -- --kind tab /dev/zero
mkfifo fifo.sym
timeout -k 2 10 "$dump" fifo.sym >out.txt 2>err.txt
status=$?
[ "$status" = 2 ] && grep -q 'fifo.sym: cannot read: it is no regular file' err.txt ||
  { echo "FAIL: a FIFO: status $status, $(cat err.txt)"; failures=$((failures + 1)); }
truncate -s 7M long.tab
expect 2 "kavrell-dump: long.tab: longer than the 6946879 bytes a file of its kind can hold" -- long.tab
timeout -k 2 60 "$dump" --kind tab - < /dev/zero >out.txt 2>err.txt
grep -q 'standard input is longer than the 6946879 bytes' err.txt || { echo "FAIL: endless standard input: $(cat err.txt)"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "kavrell-dump command line: all passed"
