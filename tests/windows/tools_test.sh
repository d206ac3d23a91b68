#!/bin/sh
# The companion tools of the Windows build against those of the POSIX build, on the PWM
# example's source and outputs in one directory: the same bytes on standard output and
# the same exit status. Names are given relative, so no path differs. What text mode
# would break shows here: a CR before each LF of a dump or disassembly, and the language
# server's frames, whose Content-Length counts the bytes.
#   tools_test.sh <wine> <Windows build> <POSIX build> <PWM expected dir> <PWM source> <scratch>
set -u
wine=$1
windows=$2
posix=$3
pwm=$4
source=$5
scratch=$6
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
cp "$pwm/pwm.s19" "$pwm/pwm.sym" "$pwm/pwm.tab" "$source" .
failures=0

# same <tool> <stdin file> <arguments...>
same() {
  tool=$1 input=$2
  folder=${tool#kavrell-}
  shift 2
  "$posix/src/$folder/$tool" "$@" < "$input" > posix.out 2>/dev/null
  posix_status=$?
  "$wine" "$windows/src/$folder/$tool.exe" "$@" < "$input" > windows.out 2>/dev/null
  windows_status=$?
  if [ "$posix_status" != "$windows_status" ] || ! cmp -s posix.out windows.out; then
    echo "FAIL: $tool $*: status $windows_status (POSIX $posix_status)"
    cmp posix.out windows.out
    failures=$((failures + 1))
  elif [ ! -s posix.out ]; then
    echo "FAIL: $tool $*: no output to compare"
    failures=$((failures + 1))
  fi
}

same kavrell-dump /dev/null pwm.sym
same kavrell-dump /dev/null --json pwm.sym
same kavrell-dump /dev/null pwm.tab --kind tab
same kavrell-dis /dev/null --type VEP2 --rom-size 512 --sym pwm.sym pwm.s19
same kavrell-deps /dev/null pwm.asc

# The language server: initialize, shutdown, exit, framed as the protocol frames them.
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
{
  frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
  frame '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
  frame '{"jsonrpc":"2.0","method":"exit"}'
} > session.bin
same kavrell-lsp session.bin

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
exit 0
