#!/bin/sh
# The folder check of kavrell_add_image and of the example job computes the debugger
# table's directory field in CMake. For folders whose names take each rule of the 8.3
# aliases, it must give what kavrell writes into the .tab file: the directory field of
# a one-file program is the 80 bytes before the 128 of the entry masks that end the file.
#
#   short_form_test.sh CMAKE KAVRELL SOURCE_DIR
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 CMAKE KAVRELL SOURCE_DIR" >&2
  exit 2
fi
cmake=$1
kavrell=$2
source=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrell-short.XXXXXX") || exit 1
work=$(cd "$work" && pwd -P)
failures=0

cat > "$work/short.cmake" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
include(${KAVRELL_CMAKE})
kavrell_table_directory("${FOLDER}" short)
message("${short}")
CMAKE

for name in plain 'Mixed Case' UPPER.TXT a.b.c .hidden 'x+y=z;[1]' toolongname.text \
            ext.toolong 'with space.c' "quote\"d" 'back\slash' "$(printf 'caf\351')" \
            exactly8.ext '  .  ' '~tilde~'; do
  dir=$work/$name
  mkdir -p "$dir" || exit 1
  printf '%%TYPE VEP2, 512.\nSTART:  CHAN NEG_MRL; END.\n' > "$dir/prog.asc"
  if ! (cd "$dir" && "$kavrell" prog) >"$work/run.log" 2>&1; then
    cat "$work/run.log" >&2
    echo "short form: kavrell failed in '$name'" >&2
    failures=$((failures + 1))
    continue
  fi
  size=$(wc -c < "$dir/prog.tab")
  written=$(tail -c $((80 + 128)) "$dir/prog.tab" | head -c 80 | sed 's/ *$//')
  computed=$("$cmake" -DKAVRELL_CMAKE="$source/cmake/Kavrell.cmake" -DFOLDER="$dir" \
               -P "$work/short.cmake" 2>&1)
  if [ "$written" != "$computed" ] || [ "$size" -lt 208 ]; then
    echo "short form of '$name': kavrell writes '$written', CMake computes '$computed'" >&2
    failures=$((failures + 1))
  fi
done

if [ $failures -ne 0 ]; then
  echo "short form: $failures folder(s) differ; the runs are kept in $work" >&2
  exit 1
fi
rm -rf "$work"
exit 0
