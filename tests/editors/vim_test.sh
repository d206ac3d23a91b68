#!/bin/sh
# The Vim files as a user sets them up, in Vim and in Neovim: for Vim the README's line
# in an otherwise empty vimrc, for Neovim editors/neovim/kavrell.lua linked into the
# plugin folder of an empty configuration; kavrell on the PATH for :make. vim_test.vim
# runs the cases in a copy of the fixtures. Skipped (status 77) where neither is installed.
#   vim_test.sh <kavrell> <source tree> <work directory>
set -eu
kavrell=$1
source=$2
work=$3
ran=0
rm -rf "$work"
for editor in vim nvim; do
  if ! command -v $editor >/dev/null 2>&1; then
    echo "$editor is not installed: its case is skipped"
    continue
  fi
  home=$work/$editor/home
  mkdir -p "$home/.config/nvim/plugin"
  cp -R "$source/tests/editors/data" "$work/$editor/files"
  printf 'set runtimepath+=%s/editors/vim\nfiletype plugin indent on\nsyntax on\n' "$source" > "$home/.vimrc"
  ln -s "$source/editors/neovim/kavrell.lua" "$home/.config/nvim/plugin/kavrell.lua"
  cd "$work/$editor/files"
  if [ $editor = vim ]; then
    set -- vim -N -u "$home/.vimrc" -i NONE -n -es -S "$source/tests/editors/vim_test.vim"
  else
    set -- nvim --headless -n -S "$source/tests/editors/vim_test.vim"
  fi
  status=0
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_STATE_HOME=$home/.local/state PATH=$(dirname "$kavrell"):$PATH "$@" </dev/null || status=$?
  if [ $status -ne 0 ]; then
    echo "FAIL ($editor):"
    cat failures.txt 2>/dev/null || echo "no failures.txt: $editor ended with status $status"
    exit 1
  fi
  echo "$editor: file types and quickfix as expected"
  ran=1
done
[ $ran -eq 1 ] || exit 77
