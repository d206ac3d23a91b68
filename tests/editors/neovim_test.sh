#!/bin/sh
# The shipped Neovim set-up as a user installs it: editors/neovim/kavrell.lua linked into
# the plugin folder of an empty configuration, kavrell-lsp found on the PATH, Neovim
# started in the clone's root on the bundled examples. neovim_test.lua drives each case.
# Skipped (status 77) where Neovim is missing.
#   neovim_test.sh <kavrell-lsp> <source tree> <work directory> <case>
set -eu
server=$1
source=$2
work=$3
case=$4
if ! command -v nvim >/dev/null 2>&1; then
  echo "nvim is not installed: the Neovim test is skipped (Debian: apt-get install neovim)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/home/.config/nvim/plugin"
ln -s "$source/editors/neovim/kavrell.lua" "$work/home/.config/nvim/plugin/kavrell.lua"
# A program in a subfolder of the repository, with errors planted at its end.
. "$source/tests/editors/project.sh"
planted_project "$source" "$work/project"

case $case in
  example) file=examples/oneshot/oneshot.asc ;;
  keys | complete) file=examples/banked/banked.asc ;;
  include) file=examples/oneshot/evtlib.inc ;;
  planted) file=$work/project/oneshot.asc ;;
  *) echo "no case $case"; exit 2 ;;
esac
cd "$source"
# A home of its own: no other configuration, plugin or state takes part.
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/home/.cache \
  PATH=$(dirname "$server"):$PATH KAVRELL_CASE=$case \
  nvim --headless "$file" -c "luafile $source/tests/editors/neovim_test.lua" </dev/null
