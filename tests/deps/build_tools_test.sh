#!/bin/sh
# The rule of kavrell-deps as make and Ninja read it: a program whose include lies in a
# folder with a blank, '$' and '#' in its name is built, found up to date on the second
# run, and rebuilt after the include is touched.
#
# The builds take place in a private folder under $TMPDIR (or /tmp), removed when they
# pass: the debugger table names the folder of each source in 80 characters, which a
# build tree deep in a clone may exceed.
#
#   build_tools_test.sh KAVRELL KAVRELL_DEPS
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 KAVRELL KAVRELL_DEPS" >&2
  exit 2
fi
kavrell=$1
deps=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrell-deps.XXXXXX") || exit 1
fail() { echo "build tools: $*; the builds are kept in $work" >&2; exit 1; }

# One program for each tool, in a folder of its own.
setup() {
  mkdir -p "$work/$1/lib \$1 #2" || exit 1
  cat > "$work/$1/prog.asc" <<'ASC'
%TYPE VEP2, 512.
%INCLUDE 'lib $1 #2/evt lib.inc'.
START:  @ACK; END.
ASC
  printf "%%MACRO ACK 'CHAN NEG_MRL'.\n" > "$work/$1/lib \$1 #2/evt lib.inc"
}

# Later than anything the first build wrote, whatever the clock's resolution.
touch_later() {
  sleep 1
  touch "$1"
}

ran=0
if command -v make >/dev/null 2>&1; then
  setup make
  cd "$work/make" || exit 1
  cat > Makefile <<MAKEFILE
prog.s19 prog.lst prog.sym prog.tab &: prog.asc
	"$kavrell" prog
	"$deps" -o prog.d prog
-include prog.d
MAKEFILE
  make >make1.log 2>&1 || { cat make1.log >&2; fail "make: the first build failed"; }
  grep -q 'evt\\ lib.inc' prog.d || { cat prog.d >&2; fail "make: the rule does not name the include"; }
  make -q prog.s19 || fail "make: the second build is not up to date"
  touch_later "lib \$1 #2/evt lib.inc"
  if make -q prog.s19; then fail "make: touching the include left the image up to date"; fi
  make >make2.log 2>&1 || { cat make2.log >&2; fail "make: the rebuild failed"; }
  grep -q 'prog' make2.log || fail "make: the rebuild ran no assembly"
  make -q prog.s19 || fail "make: not up to date after the rebuild"
  ran=$((ran + 1))
elif [ "${CI:-}" = true ]; then
  fail "make is not installed"
fi

if command -v ninja >/dev/null 2>&1; then
  setup ninja
  cd "$work/ninja" || exit 1
  cat > build.ninja <<NINJA
rule asm
  command = "$kavrell" prog && "$deps" -o prog.d prog
  depfile = prog.d
  deps = gcc
build prog.s19 prog.lst prog.sym prog.tab: asm prog.asc
NINJA
  ninja >ninja1.log 2>&1 || { cat ninja1.log >&2; fail "ninja: the first build failed"; }
  ninja -t deps prog.s19 > deps.txt 2>&1
  grep -q 'lib \$1 #2/evt lib.inc' deps.txt ||
    { cat deps.txt >&2; fail "ninja: the include is not among the recorded dependencies"; }
  ninja >ninja2.log 2>&1 || fail "ninja: the second build failed"
  grep -q 'no work to do' ninja2.log || { cat ninja2.log >&2; fail "ninja: the second build did work"; }
  touch_later "lib \$1 #2/evt lib.inc"
  ninja >ninja3.log 2>&1 || { cat ninja3.log >&2; fail "ninja: the rebuild failed"; }
  if grep -q 'no work to do' ninja3.log; then fail "ninja: touching the include rebuilt nothing"; fi
  ran=$((ran + 1))
elif [ "${CI:-}" = true ]; then
  fail "ninja is not installed"
fi

[ $ran -gt 0 ] || echo "build tools: neither make nor ninja is installed; nothing was checked"
rm -rf "$work"
exit 0
