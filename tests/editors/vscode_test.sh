#!/bin/sh
# The VS Code extension as it ships: packaged into a .vsix with the pinned vsce, unpacked,
# checked for the grammar and the language client it needs, and its client code run by
# editors/vscode/test/client_test.js with kavrell-lsp on the PATH. Skipped (status 77)
# where node or the extension's packages (npm ci in editors/vscode) are missing.
#   vscode_test.sh <kavrell-lsp> <kavrell> <source tree> <work directory>
set -eu
server=$1
kavrell=$2
source=$3
work=$4
extension=$source/editors/vscode
for tool in node npm unzip; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "$tool is not installed: the VS Code test is skipped (Debian: apt-get install nodejs npm unzip)"
    exit 77
  fi
done
if [ ! -x "$extension/node_modules/.bin/vsce" ]; then
  echo "the extension's packages are not installed: the VS Code test is skipped (cd editors/vscode && npm ci)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
(cd "$extension" && npm run --silent package -- -o "$work/kavrell.vsix" >"$work/package.log" 2>&1) ||
  { cat "$work/package.log"; exit 1; }
unzip -q "$work/kavrell.vsix" -d "$work/unpacked"
cmp "$source/editors/textmate/kavrell.tmLanguage.json" "$work/unpacked/extension/syntaxes/kavrell.tmLanguage.json"
cp -R "$source/tests/editors/data" "$work/fixtures"
. "$source/tests/editors/project.sh"
planted_project "$source" "$work/project"
PATH=$(dirname "$server"):$PATH node "$extension/test/client_test.js" "$kavrell" "$work/fixtures" \
  "$work/project" "$work/unpacked/extension"
