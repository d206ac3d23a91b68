#!/bin/sh
# Checks the manual pages as they are installed: groff reads them without a warning, they
# carry the version the program prints in its banner (not a placeholder), and the page of
# kavrell describes every option of its usage text.
#
#   manpage_test.sh KAVRELL PAGE...
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 KAVRELL PAGE..." >&2
  exit 2
fi
kavrell=$1
shift
failures=0
fail() { echo "manpage: $*" >&2; failures=$((failures + 1)); }

if ! command -v groff >/dev/null 2>&1; then
  # CI installs it (.ci/run); elsewhere the other checks still run.
  if [ "${CI:-}" = true ]; then fail "groff is not installed"; fi
  echo "manpage: groff is not installed; the pages are not rendered"
fi

# "KAVRELL 5.0 Copyright ..." -> "KAVRELL 5.0"
banner=$("$kavrell" </dev/null | head -n 1)
version=$(printf '%s\n' "$banner" | awk '{ print $1 " " $2 }')
case $version in
  "KAVRELL "[0-9]*) ;;
  *) fail "no version in the banner line '$banner'"; version= ;;
esac

for page in "$@"; do
  if [ ! -s "$page" ]; then
    fail "$page is missing or empty"
    continue
  fi
  if grep -n '@[A-Z_][A-Z_]*@' "$page" >&2; then
    fail "$page: a placeholder was not filled in by the configuration"
  fi
  th=$(grep '^\.TH ' "$page")
  case $th in
    *"\"$version\""*) ;;
    *) fail "$page: the title line '$th' does not carry the program's '$version'" ;;
  esac
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
      fail "$page: groff warns:"
      printf '%s\n' "$warnings" >&2
    fi
  fi
done

# The first page is kavrell's own: each option of the usage text has its entry, and its
# SEE ALSO names every other page.
page=$1
for other in "$@"; do
  [ "$other" = "$page" ] && continue
  name=${other##*/}
  if ! sed -n '/^\.SH SEE ALSO/,$p' "$page" | grep -q "^\.BR ${name%.*} (${name##*.})"; then
    fail "$page: SEE ALSO does not name ${name%.*}(${name##*.})"
  fi
done
for option in $("$kavrell" </dev/null | sed -n 's|^\(/[a-z]*\).*|\1|p'); do
  name=$(printf '%s' "$option" | tr '[:lower:]' '[:upper:]')
  if ! grep -q "^\.BI\{0,1\} $name\b" "$page"; then
    fail "$page: the option $name of the usage text has no entry"
  fi
done

if [ $failures -ne 0 ]; then
  echo "manpage: $failures check(s) failed" >&2
  exit 1
fi
exit 0
