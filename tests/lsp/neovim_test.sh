#!/bin/sh
# The server in a real editor: Neovim's own client, headless, on a copy of the oneshot
# example with errors planted at its end. Skipped (status 77) where Neovim is missing.
#   neovim_test.sh <kavrell-lsp> <kavrell> <source tree> <work directory>
set -eu
server=$1
kavrell=$2
source=$3
work=$4
if ! command -v nvim >/dev/null 2>&1; then
  echo "nvim is not installed: the Neovim test is skipped (Debian: apt-get install neovim)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/project" "$work/home"
cp "$source/examples/oneshot/oneshot.asc" "$source/examples/oneshot/evtlib.inc" "$work/project/"
printf '\tGOTO NOWHERE.\n\tAU A := NOTHING.\n\tGOTO OS_CANCEL.\n' >> "$work/project/oneshot.asc"
# A home of its own: no user configuration, plugins or state take part.
HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home XDG_STATE_HOME=$work/home \
  KAVRELL_LSP=$server KAVRELL=$kavrell KAVRELL_PROJECT=$work/project KAVRELL_EDITORS=$source/editors \
  nvim --headless --clean -n -c "luafile $source/tests/lsp/neovim_test.lua" </dev/null
