#!/bin/sh
# Runs the shell blocks of the README, so that the commands it shows stay true.
#
#   readme_test.sh README KAVRELL EXAMPLES SCRATCH
#
# A fenced block opened with ```sh is run; ```sh requires=TOOL only when TOOL is on the
# PATH; ```sh norun never (the commands that build this tree). Any other word after sh
# fails the test, so that a misspelt marker cannot hide a block. The blocks run one after
# the other, each with sh -e, in SCRATCH/work, which starts out holding a copy of the
# examples directory, as the README asks of its reader. kavrell is found on the PATH as a
# wrapper that runs the real binary and then checks the files the run must have left.
set -u
if [ $# -ne 4 ]; then
  echo "usage: $0 README KAVRELL EXAMPLES SCRATCH" >&2
  exit 2
fi
readme=$1
real=$2
case $real in
  /*) ;;
  *) real=$(pwd)/$real ;;
esac
examples=$3
scratch=$4

rm -rf "$scratch"
mkdir -p "$scratch/bin" "$scratch/blocks" "$scratch/work" || exit 1
cp -R "$examples" "$scratch/work/examples" || exit 1

# The wrapper. Status 0 must leave every output that no option suppressed; status 5 the
# listing (unless /NOLIST) and none of the other three.
cat > "$scratch/bin/kavrell" <<EOF
#!/bin/sh
"$real" "\$@"
status=\$?
command="kavrell \$*"
name=
nolist=0 nosrec=0 notables=0 value=0
for arg in "\$@"; do
  if [ \$value = 1 ]; then value=0; continue; fi
  [ -z "\$arg" ] && break
  case \$arg in
    /*)
      case \$(printf '%s' "\$arg" | tr '[:lower:]' '[:upper:]') in
        /NOLIST) nolist=1 ;;
        /NOSREC) nosrec=1 ;;
        /NOTABLES) notables=1 ;;
        /HALT) ;;
        *) value=1 ;;
      esac ;;
    *) [ -z "\$name" ] && name=\$arg ;;
  esac
done
file=\${name##*/}
case \$file in
  *.*) base=\${name%.*} ;;
  *) base=\$name ;;
esac
missing() { echo "readme: \$command: ended with status \$status but \$1 is missing" >&2; exit 99; }
extra() { echo "readme: \$command: ended with status \$status but left \$1" >&2; exit 99; }
if [ \$status -eq 0 ]; then
  [ \$nolist = 1 ] || [ -f "\$base.lst" ] || missing "\$base.lst"
  [ \$nosrec = 1 ] || [ -f "\$base.s19" ] || missing "\$base.s19"
  if [ \$notables = 0 ]; then
    [ -f "\$base.sym" ] || missing "\$base.sym"
    [ -f "\$base.tab" ] || missing "\$base.tab"
  fi
elif [ \$status -eq 5 ]; then
  [ \$nolist = 1 ] || [ -f "\$base.lst" ] || missing "\$base.lst"
  for ext in s19 sym tab; do
    [ ! -e "\$base.\$ext" ] || extra "\$base.\$ext"
  done
fi
exit \$status
EOF
chmod +x "$scratch/bin/kavrell"

# Cut the README into blocks: one file per block to run, and a list of
# "file line marker" records.
awk -v dir="$scratch/blocks" '
  !inblock && /^```sh/ {
    inblock = 1; n++; marker = substr($0, 6); sub(/^ +/, "", marker)
    file = sprintf("%s/block%03d.sh", dir, n)
    printf "%s %d %s\n", file, NR, (marker == "" ? "-" : marker) >> (dir "/list")
    printf "" > file
    next
  }
  inblock && /^```/ { inblock = 0; close(file); next }
  inblock { print >> file }
' "$readme" || exit 1

if [ ! -s "$scratch/blocks/list" ]; then
  echo "readme: no \`\`\`sh block found in $readme" >&2
  exit 1
fi

failures=0
ran=0
while read -r file line marker; do
  case $marker in
    -) ;;
    norun) echo "readme: line $line: not run (norun)"; continue ;;
    requires=*)
      tool=${marker#requires=}
      if ! command -v "$tool" >/dev/null 2>&1; then
        echo "readme: line $line: skipped, $tool is not installed"
        continue
      fi ;;
    *) echo "readme: line $line: unknown block marker '$marker'" >&2
       failures=$((failures + 1)); continue ;;
  esac
  echo "readme: line $line: running"
  if (cd "$scratch/work" && PATH="$scratch/bin:$PATH" sh -e "$file") \
       >"$file.out" 2>&1 </dev/null; then
    ran=$((ran + 1))
  else
    status=$?
    echo "readme: the block at line $line failed with status $status; its output:" >&2
    cat "$file.out" >&2
    failures=$((failures + 1))
  fi
done < "$scratch/blocks/list"

if [ $failures -ne 0 ]; then
  echo "readme: $failures block(s) failed" >&2
  exit 1
fi
if [ $ran -eq 0 ]; then
  echo "readme: no block was run" >&2
  exit 1
fi
exit 0
