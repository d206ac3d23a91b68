#!/bin/sh
# Installs this build to a fresh prefix and builds the example project that uses the
# installed CMake package, with every generator at hand (Ninja, Unix Makefiles):
#   - the first build assembles both images, with the outputs their options leave;
#   - a second build does nothing;
#   - touching the include reassembles both images, touching nothing leaves them be;
#   - the example's source tree is left as it was;
#   - the build tree holds links to the sources, which kavrell's messages name;
#   - a build folder too deep for the debugger table fails at configure time, saying so.
# The installed manual pages are found through MANPATH.
#
# The builds take place in a private folder under $TMPDIR (or /tmp), removed when the
# test passes, so that the clone's own depth does not matter.
#
#   package_test.sh CMAKE BUILD_DIR EXAMPLE_DIR
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 CMAKE BUILD_DIR EXAMPLE_DIR" >&2
  exit 2
fi
cmake=$1
build=$2
example=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrell-package.XXXXXX") || exit 1
work=$(cd "$work" && pwd -P)
fail() { echo "package: $*; the builds are kept in $work" >&2; exit 1; }
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "the installation failed"; }
# Every program that was built, its manual page (compressed), the language's page, the
# editor set-ups and the CMake package.
programs="kavrell kavrell-deps kavrell-dis"
# kavrell-dump and kavrell-lsp are built where their JSON library is installed.
[ -x "$build/src/dump/kavrell-dump" ] && programs="$programs kavrell-dump"
[ -x "$build/src/lsp/kavrell-lsp" ] && programs="$programs kavrell-lsp"
for program in $programs; do
  [ -x "$prefix/bin/$program" ] || fail "the installation has no bin/$program"
  [ -f "$prefix/share/man/man1/$program.1.gz" ] || fail "the installation has no $program.1.gz"
done
for file in share/man/man7/kavrell.7.gz share/kavrell/editors/vim/syntax/kavrell.vim \
            lib/cmake/Kavrell/KavrellConfig.cmake lib/cmake/Kavrell/KavrellConfigVersion.cmake; do
  [ -f "$prefix/$file" ] || fail "the installation has no $file"
done

# The README's advice for a private prefix.
if command -v man >/dev/null 2>&1; then
  for page in $programs 7:kavrell; do
    case $page in
      7:*) section=7 page=${page#7:} ;;
      *) section=1 ;;
    esac
    found=$(MANPATH="$prefix/share/man:" man -w "$section" "$page" 2>/dev/null)
    [ "$found" = "$prefix/share/man/man$section/$page.$section.gz" ] ||
      fail "MANPATH=$prefix/share/man: man -w $section $page gives '$found'"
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
  [ "$(readlink "$out/oneshot/oneshot.asc")" = "$src/microcode/oneshot.asc" ] ||
    fail "$generator: oneshot/oneshot.asc in the build tree is no link to the source"
  IFS=,
done
IFS=$IFS_SAVED

# A build folder whose short form is longer than the 80 characters of the debugger
# table's directory field: the image with tables is refused when it is configured, the
# one with /NOTABLES would build. Nine components of eight characters and the work folder.
deep=$work/deep
for i in 1 2 3 4 5 6 7 8 9; do deep=$deep/folder_$i; done
mkdir -p "$deep" || exit 1
if env -u CMAKE_GENERATOR "$cmake" -S "$src" -B "$deep" -DCMAKE_PREFIX_PATH="$prefix" \
     >"$work/deep.configure.log" 2>&1; then
  fail "a build folder too deep for the debugger table was configured"
fi
short=/DEEP/FOLDER_1/FOLDER_2/FOLDER_3/FOLDER_4/FOLDER_5/FOLDER_6/FOLDER_7/FOLDER_8/FOLDER_9/ONESHOT/
log=$(tr -s ' \n' '  ' < "$work/deep.configure.log")
for part in "kavrell_add_image(oneshot)" "$deep/oneshot/" "$short has" "characters, more than the 80" \
            "shorter build folder" "/NOTABLES to OPTIONS"; do
  case $log in
    *"$part"*) ;;
    *) cat "$work/deep.configure.log" >&2; fail "the deep folder's message does not say '$part'" ;;
  esac
done
case $log in
  *"kavrell_add_image(oneshot-rom)"*)
    fail "the image without tables was refused in the deep folder" ;;
esac
rm -rf "$work"
exit 0
