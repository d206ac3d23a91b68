#!/bin/sh
# Installs this build to a fresh prefix and builds the example project that uses the
# installed CMake package, with every generator at hand (Ninja, Unix Makefiles):
#   - the first build assembles both images, with the outputs their options leave;
#   - a second build does nothing;
#   - touching the include reassembles both images, touching nothing leaves them be;
#   - the example's source tree is left as it was.
# The installed manual pages are found through MANPATH.
#
#   package_test.sh CMAKE BUILD_DIR EXAMPLE_DIR WORK
set -u
if [ $# -ne 4 ]; then
  echo "usage: $0 CMAKE BUILD_DIR EXAMPLE_DIR WORK" >&2
  exit 2
fi
cmake=$1
build=$2
example=$3
work=$4
fail() { echo "package: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work" || exit 1
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "the installation failed"; }
for file in bin/kavrell bin/kavrell-deps share/man/man1/kavrell.1 share/man/man1/kavrell-deps.1 \
            bin/kavrell-dis share/man/man1/kavrell-dis.1 \
            lib/cmake/Kavrell/KavrellConfig.cmake lib/cmake/Kavrell/KavrellConfigVersion.cmake; do
  [ -f "$prefix/$file" ] || fail "the installation has no $file"
done
# kavrell-dump is built where its JSON library is installed.
if [ -x "$build/src/dump/kavrell-dump" ]; then
  for file in bin/kavrell-dump share/man/man1/kavrell-dump.1; do
    [ -f "$prefix/$file" ] || fail "the installation has no $file"
  done
fi

# The README's advice for a private prefix.
if command -v man >/dev/null 2>&1; then
  pages="kavrell kavrell-deps kavrell-dis"
  [ -x "$build/src/dump/kavrell-dump" ] && pages="$pages kavrell-dump"
  for page in $pages; do
    found=$(MANPATH="$prefix/share/man:" man -w "$page" 2>/dev/null)
    [ "$found" = "$prefix/share/man/man1/$page.1" ] ||
      fail "MANPATH=$prefix/share/man: man -w $page gives '$found'"
  done
elif [ "${CI:-}" = true ]; then
  fail "man is not installed"
fi

# Names every file under $1 with its size and time, to tell whether a build touched any.
snapshot() {
  (cd "$1" && find . -type f | LC_ALL=C sort | while read -r f; do
     printf '%s %s\n' "$f" "$(stat -c '%s %Y.%y' "$f")"
   done)
}

# Fails unless exactly the files named after $2 are newer than the marker $1.
newer_are() {
  marker=$1
  shift
  actual=$(cd "$out" && find . -type f \( -name '*.s19' -o -name '*.lst' -o -name '*.sym' \
             -o -name '*.tab' \) -newer "$marker" | LC_ALL=C sort | tr '\n' ' ')
  expected=$(for f in "$@"; do echo "./$f"; done | LC_ALL=C sort | tr '\n' ' ')
  [ "$actual" = "$expected" ] || fail "$generator: rebuilt '$actual', expected '$expected'"
}

generators=
command -v ninja >/dev/null 2>&1 && generators="Ninja"
command -v make >/dev/null 2>&1 && generators="$generators${generators:+,}Unix Makefiles"
[ -n "$generators" ] || fail "neither ninja nor make is installed"

oneshot="oneshot/oneshot.s19 oneshot/oneshot.lst oneshot/oneshot.sym oneshot/oneshot.tab"
rom="oneshot-rom/oneshot.s19"
IFS_SAVED=$IFS
IFS=,
for generator in $generators; do
  IFS=$IFS_SAVED
  name=$(printf '%s' "$generator" | tr -c 'A-Za-z' '_')
  src=$work/$name/src
  out=$work/$name/build
  mkdir -p "$work/$name" && cp -R "$example" "$src" || exit 1
  before=$(snapshot "$src")

  env -u CMAKE_GENERATOR "$cmake" -S "$src" -B "$out" -G "$generator" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$out.configure.log" 2>&1 ||
    { cat "$out.configure.log" >&2; fail "$generator: the configuration failed"; }
  "$cmake" --build "$out" >"$out.build1.log" 2>&1 ||
    { cat "$out.build1.log" >&2; fail "$generator: the first build failed"; }
  for f in $oneshot $rom; do
    [ -f "$out/$f" ] || fail "$generator: the first build made no $f"
  done
  for f in oneshot-rom/oneshot.lst oneshot-rom/oneshot.sym oneshot-rom/oneshot.tab; do
    [ ! -e "$out/$f" ] || fail "$generator: $f was made although the options turn it off"
  done
  # /SRECTYPE 2 /SRECBASE $10000: 3-byte addresses from 010000, the '$' passed through
  # the generator's shell quoting intact.
  grep -q '^S2..010000' "$out/$rom" ||
    fail "$generator: $rom has no S2 record at 010000 (/SRECTYPE 2 /SRECBASE \$10000)"

  sleep 1
  touch "$work/$name/mark1"
  "$cmake" --build "$out" >"$out.build2.log" 2>&1 ||
    { cat "$out.build2.log" >&2; fail "$generator: the second build failed"; }
  newer_are "$work/$name/mark1"
  if [ "$generator" = Ninja ]; then
    "$cmake" --build "$out" -- -n >"$out.dry.log" 2>&1
    grep -q 'no work to do' "$out.dry.log" ||
      { cat "$out.dry.log" >&2; fail "Ninja: a third build would do work"; }
  fi

  sleep 1
  touch "$work/$name/mark2"
  touch "$src/microcode/evtlib.inc"
  "$cmake" --build "$out" >"$out.build3.log" 2>&1 ||
    { cat "$out.build3.log" >&2; fail "$generator: the build after touching the include failed"; }
  # shellcheck disable=SC2086
  newer_are "$work/$name/mark2" $oneshot $rom

  # The include's touch changed its time in the source copy; nothing else there moved.
  after=$(snapshot "$src")
  changed=$(printf '%s\n' "$before" "$after" | LC_ALL=C sort | uniq -u | cut -d' ' -f1 | uniq)
  [ "$changed" = "./microcode/evtlib.inc" ] ||
    fail "$generator: the build changed the source tree: $changed"
  IFS=,
done
IFS=$IFS_SAVED
exit 0
