#!/bin/sh
# The Emacs mode as a user loads it (kavrell.el, nothing else; the site's packages), in
# batch Emacs with kavrell and kavrell-lsp on the PATH, in a copy of the fixtures. Case
# mode: the mode, its faces and M-x compile (emacs_test.el); case eglot: the server's
# diagnostics through eglot (emacs_eglot_test.el). Skipped (status 77) where Emacs, or
# for the second eglot, is missing.
#   emacs_test.sh <kavrell> <kavrell-lsp> <source tree> <work directory> <case>
set -eu
kavrell=$1
server=$2
source=$3
work=$4
case=$5
if ! command -v emacs >/dev/null 2>&1; then
  echo "emacs is not installed: the Emacs test is skipped (Debian: apt-get install emacs-nox)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/home"
cp -R "$source/tests/editors/data" "$work/files"
cd "$work/files"
run() {
  HOME=$work/home PATH=$(dirname "$kavrell"):$(dirname "$server"):$PATH emacs --batch "$@"
}
case $case in
  mode) script=emacs_test.el ;;
  eglot)
    if ! run --eval "(require 'eglot)" >/dev/null 2>&1; then
      echo "eglot is not installed: the eglot case is skipped (Debian: apt-get install elpa-eglot)"
      exit 77
    fi
    # A program without includes, with an error planted at its end.
    cp "$source/examples/banked/banked.asc" .
    printf '\tGOTO NOWHERE.\n' >> banked.asc
    script=emacs_eglot_test.el ;;
  *) echo "no case $case"; exit 2 ;;
esac
run -l "$source/editors/emacs/kavrell.el" -l "$source/tests/editors/$script"
echo "emacs $case: as expected"
