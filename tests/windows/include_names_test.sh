#!/bin/sh
# %INCLUDE in the Windows build: a file already read counts as a duplicate (warning 501,
# included once) when it is named in other letters or by its short (8.3) name; another
# file is included. Names that differ only in letter case are one file on Windows even
# where the directory under wine holds two (LIB.ASC beside lib.asc here, which would
# define its label a second time).
# The program is assembled in a short private folder, so that the debugger table can name
# it wherever the build tree is; the folder is kept when the test fails.
#   include_names_test.sh <wine> <kavrell.exe>
set -u
wine=$1
kavrell=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrell-includes.XXXXXX") || exit 1
cd "$work" || exit 1
windows_work=$("$wine" winepath -w "$work" | tr -d '\r')
printf 'LIBSUB: AU A := P.\n        RETURN.\n' > lib.asc
printf 'LIBSUB: AU A := P.\n        RETURN.\n' > LIB.ASC
printf 'LONGSUB: AU A := P.\n        RETURN.\n' > 'a long library name.asc'
printf 'OTHER: AU A := P.\n        RETURN.\n' > other.asc
short=$("$wine" winepath -s "$windows_work\\a long library name.asc" | tr -d '\r')
short=${short##*\\}
case $short in *'~'*) ;; *) echo "no short name from the system: '$short'"; exit 1 ;; esac
cat > prog.asc <<EOF2
%TYPE VEP2, 512.
%INCLUDE 'lib.asc'.
%INCLUDE 'LIB.ASC'.
%INCLUDE 'a long library name.asc'.
%INCLUDE '$short'.
%INCLUDE 'other.asc'.
        GOTO LIBSUB.
        GOTO LONGSUB.
        GOTO OTHER.
        END.
EOF2
"$wine" "$kavrell" prog.asc /NOLIST > out.txt 2>&1 < /dev/null
rc=$?
cat out.txt
fail=0
if [ $rc -ne 0 ]; then echo "exit status $rc, expected 0"; fail=1; fi
for line in 3 5; do
  if ! grep -q "^WARNING 501 in .*prog.asc, line $line, Duplicate Include File found" out.txt; then
    echo "no warning 501 for line $line"
    fail=1
  fi
done
if [ "$(grep -c 'WARNING 501' out.txt)" -ne 2 ]; then echo "other than two warnings 501"; fail=1; fi
if [ $fail -eq 0 ]; then
  cd / && rm -rf "$work"
else
  echo "the run is kept in $work"
fi
exit $fail
