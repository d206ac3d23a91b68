#!/bin/sh
# The end-to-end cases against the WebAssembly command line under node:
#   tests/web/e2e_node.sh <e2e_runner> <kavrell.js>
# Every case runs once, as the native cases do, with the same goldens; any failure fails.
set -u
runner=$1
cli=$2
cases=$(dirname "$0")/../e2e/cases
failed=0
total=0
for dir in "$cases"/*/; do
  name=$(basename "$dir")
  total=$((total + 1))
  if ! "$runner" node "$cli" "$dir" "$name"; then
    failed=$((failed + 1))
    echo "FAILED: $name (node)"
  fi
done
echo "$((total - failed)) of $total end-to-end cases passed under node"
[ "$failed" -eq 0 ]
