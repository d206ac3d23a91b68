#!/bin/sh
# Configures and builds this tree the plain way, as on a machine with only a compiler and
# CMake: no preset, CMake's default generator, and GoogleTest out of reach. The
# configuration must succeed and say that the unit tests are skipped, the end-to-end tests
# must still be there, and everything else must build, kavrell able to run.
#
#   plain_build_test.sh CMAKE SOURCE WORK
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 CMAKE SOURCE WORK" >&2
  exit 2
fi
cmake=$1
source=$2
work=$3
rm -rf "$work"
mkdir -p "$work" || exit 1
fail() { echo "plain build: $*" >&2; exit 1; }

# CI names a generator in the environment; the plain way names none.
if ! env -u CMAKE_GENERATOR "$cmake" -S "$source" -B "$work/build" \
       -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  fail "the configuration failed"
fi
grep -q 'GoogleTest was not found: the unit tests are skipped' "$work/configure.log" ||
  { cat "$work/configure.log" >&2; fail "the configuration did not say that the unit tests are skipped"; }

"$cmake" --build "$work/build" -j 4 >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the build failed"; }
[ -x "$work/build/src/deps/kavrell-deps" ] || fail "kavrell-deps was not built"
"$work/build/src/kavrell" >"$work/usage.txt"
status=$?
[ $status -eq 2 ] || fail "the built kavrell without arguments ended with status $status, not 2"
grep -q '^KAVRELL ' "$work/usage.txt" || fail "the built kavrell printed no banner"

# The tests that need no GoogleTest are listed; no unit test placeholder is.
ctest=$(dirname "$cmake")/ctest
"$ctest" --test-dir "$work/build" -N >"$work/tests.txt" 2>&1 || fail "ctest -N failed"
grep -q 'e2e\.' "$work/tests.txt" || { cat "$work/tests.txt" >&2; fail "no end-to-end test is listed"; }
if grep -q '_NOT_BUILT\|_tests' "$work/tests.txt"; then
  cat "$work/tests.txt" >&2
  fail "unit tests are listed although GoogleTest is missing"
fi
exit 0
