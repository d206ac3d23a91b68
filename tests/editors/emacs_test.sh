#!/bin/sh
# The Emacs mode as a user loads it (kavrell.el, nothing else), in batch Emacs with
# kavrell on the PATH; emacs_test.el runs the cases in a copy of the fixtures. Skipped
# (status 77) where Emacs is missing.
#   emacs_test.sh <kavrell> <source tree> <work directory>
set -eu
kavrell=$1
source=$2
work=$3
if ! command -v emacs >/dev/null 2>&1; then
  echo "emacs is not installed: the Emacs test is skipped (Debian: apt-get install emacs-nox)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/home"
cp -R "$source/tests/editors/data" "$work/files"
cd "$work/files"
HOME=$work/home PATH=$(dirname "$kavrell"):$PATH emacs --batch -Q \
  -l "$source/editors/emacs/kavrell.el" -l "$source/tests/editors/emacs_test.el"
echo "emacs: mode and compile as expected"
