#!/bin/sh
# Ctrl+C while the scanner works through a large source: the run ends at the next
# character with "Assembly terminated by user" alone (no "Assembly stopped"), status 3,
# and no S-record file.
#
# With a launcher (wine), the program is a Windows one: wine turns SIGINT to the process,
# which a terminal sends for Ctrl+C, into the console event CTRL_C_EVENT and runs the
# console control handlers on a thread of their own, as Windows does. Without the
# assembler's handler that process ends at once, with another status.
#   sigint_test.sh <kavrell binary> <work directory> [<launcher>]
set -u
kavrell=$1
work=$2
launcher=${3:-}
case $kavrell in /*) ;; *) kavrell=$(pwd)/$kavrell ;; esac
rm -rf "$work"
mkdir -p "$work" && cd "$work" || exit 1

{
  echo '%TYPE VEP2, 512.'
  yes '(* a comment line the scanner must read through to its end *) // and a tail' |
    head -n 1500000
  echo 'NOP.'
} > big.asc

$launcher "$kavrell" big.asc /NOLIST > out.txt 2>&1 < /dev/null &
pid=$!
# The banner comes after the interrupt handler is installed: signal only then.
tries=0
while ! grep -q KAVRELL out.txt 2>/dev/null; do
  tries=$((tries + 1))
  if [ $tries -gt 2000 ] || ! kill -0 $pid 2>/dev/null; then
    echo "no banner from $kavrell"
    kill $pid 2>/dev/null
    exit 1
  fi
  sleep 0.01
done
kill -INT $pid
wait $pid
rc=$?
cat out.txt

fail=0
if [ $rc -ne 3 ]; then echo "exit status $rc, expected 3"; fail=1; fi
if ! grep -qx 'Assembly terminated by user' out.txt; then
  echo "no line 'Assembly terminated by user'"
  fail=1
fi
if grep -q 'Assembly stopped' out.txt; then echo "'Assembly stopped' was printed"; fail=1; fi
if grep -q "$(printf '\r')" out.txt; then echo "the console text has CR bytes"; fail=1; fi
if [ -e big.s19 ]; then echo "an S-record file was written"; fail=1; fi
rm -f big.asc
exit $fail
