#!/bin/sh
# Runs the shell blocks of the README, so that the commands it shows, and what it says
# they print, stay true.
#
#   readme_test.sh README KAVRELL EXAMPLES [TOOL...]
#
# A fenced block opened with ```sh is run; ```sh requires=TOOL only when TOOL is on the
# PATH (under CI=true a missing TOOL fails the test: CI must install it); ```sh norun
# never (the commands that build this tree); ```sh setup is the guide's set-up step. Any
# other word after sh fails the test, so that a misspelt marker cannot hide a block.
#
# The set-up block must come first. It runs in clone/ of the scratch folder, which stands
# for the root of a clone and holds a copy of the examples directory; the directory it
# ends in is where every later block runs, one after the other, each with sh -e. HOME is
# home/ of the scratch folder.
#
# A block opened with ```text output is the console text that the block run just before
# it must print, stdout and stderr together, with the scratch HOME written as /home/me.
#
# kavrell is found on the PATH as a wrapper that runs the real binary and then checks the
# files the run must have left; each TOOL (the companion programs) is found there under
# its own name.
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 README KAVRELL EXAMPLES [TOOL...]" >&2
  exit 2
fi
readme=$1
real=$2
case $real in
  /*) ;;
  *) real=$(pwd)/$real ;;
esac
examples=$3
shift 3

# The blocks run in a private scratch folder under $TMPDIR (or /tmp), removed when they
# pass, as a reader's commands run in a folder of theirs: the debugger table names the
# folder of each source in 80 characters, which a build tree deep in a clone may exceed.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kavrell-readme.XXXXXX") || exit 1
scratch=$(cd "$scratch" && pwd -P) || exit 1
mkdir -p "$scratch/bin" "$scratch/blocks" "$scratch/clone" "$scratch/home" || exit 1
cp -R "$examples" "$scratch/clone/examples" || exit 1
home=$scratch/home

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
for tool in "$@"; do
  case $tool in
    /*) ;;
    *) tool=$(pwd)/$tool ;;
  esac
  ln -s "$tool" "$scratch/bin/${tool##*/}" || exit 1
done

# Cut the README into blocks: one file per block to run or compare with, and a list of
# "file line kind marker" records (kind sh or output).
awk -v dir="$scratch/blocks" '
  function record(kind, marker) {
    n++
    file = sprintf("%s/block%03d.%s", dir, n, kind)
    printf "%s %d %s %s\n", file, NR, kind, (marker == "" ? "-" : marker) >> (dir "/list")
    printf "" > file
    keep = 1
  }
  !inblock && /^```/ {
    inblock = 1; keep = 0
    info = substr($0, 4); sub(/^ +/, "", info); sub(/ +$/, "", info)
    word = info; sub(/ .*/, "", word)
    rest = substr(info, length(word) + 1); sub(/^ +/, "", rest)
    if (word == "sh") record("sh", rest)
    else if (word == "text" && rest != "") record("output", rest)
    next
  }
  inblock && /^```/ { inblock = 0; if (keep) close(file); next }
  inblock && keep { print >> file }
' "$readme" || exit 1

if [ ! -s "$scratch/blocks/list" ]; then
  echo "readme: no \`\`\`sh block found in $readme" >&2
  exit 1
fi

failures=0
ran=0
work=
last=none     # what became of the last sh block: ran (its output is in $lastout), or not
lastout=
while read -r file line kind marker; do
  if [ "$kind" = output ]; then
    if [ "$marker" != output ]; then
      echo "readme: line $line: unknown block marker 'text $marker'" >&2
      failures=$((failures + 1))
    elif [ "$last" = skipped ]; then
      echo "readme: line $line: not compared, the block before it was skipped"
    elif [ "$last" != ran ]; then
      echo "readme: line $line: a text output block follows no block that ran" >&2
      failures=$((failures + 1))
    else
      # The scratch home stands where the README has /home/me.
      awk -v home="$home" '{
        out = ""
        while ((i = index($0, home)) > 0) {
          out = out substr($0, 1, i - 1) "/home/me"; $0 = substr($0, i + length(home))
        }
        print out $0
      }' "$lastout" > "$lastout.shown"
      if ! diff -u "$file" "$lastout.shown" > "$file.diff"; then
        echo "readme: line $line: the console text differs from the README (- README, + run):" >&2
        cat "$file.diff" >&2
        failures=$((failures + 1))
      fi
    fi
    last=none
    continue
  fi
  last=none
  case $marker in
    -) ;;
    setup)
      if [ -n "$work" ] || [ $ran -ne 0 ]; then
        echo "readme: line $line: a second setup block, or one after other blocks" >&2
        failures=$((failures + 1)); continue
      fi ;;
    norun) echo "readme: line $line: not run (norun)"; continue ;;
    requires=*)
      tool=${marker#requires=}
      if ! command -v "$tool" >/dev/null 2>&1; then
        if [ "${CI:-}" = true ]; then
          echo "readme: line $line: $tool is not installed, but CI must run this block" >&2
          failures=$((failures + 1))
        else
          echo "readme: line $line: skipped, $tool is not installed"
        fi
        last=skipped
        continue
      fi ;;
    *) echo "readme: line $line: unknown block marker '$marker'" >&2
       failures=$((failures + 1)); continue ;;
  esac
  if [ "$marker" != setup ] && [ -z "$work" ]; then
    echo "readme: line $line: a block before the setup block" >&2
    failures=$((failures + 1)); continue
  fi
  echo "readme: line $line: running"
  if [ "$marker" = setup ]; then
    # The set-up block runs from the clone; where it ends is the reader's directory.
    (cd "$scratch/clone" && HOME=$home PATH="$scratch/bin:$PATH" sh -e -c \
       '. "$1" && pwd -P > "$2"' setup "$file" "$file.cwd") >"$file.out" 2>&1 </dev/null
  else
    (cd "$work" && HOME=$home PATH="$scratch/bin:$PATH" sh -e "$file") \
      >"$file.out" 2>&1 </dev/null
  fi
  status=$?
  if [ $status -eq 0 ]; then
    ran=$((ran + 1))
    last=ran
    lastout=$file.out
    if [ "$marker" = setup ]; then
      work=$(cat "$file.cwd")
      case $work in
        "$scratch"/clone*)
          echo "readme: line $line: the setup block leaves the reader in the clone ($work)" >&2
          failures=$((failures + 1)) ;;
      esac
    fi
  else
    echo "readme: the block at line $line failed with status $status; its output:" >&2
    cat "$file.out" >&2
    failures=$((failures + 1))
    if [ "$marker" = setup ]; then break; fi
  fi
done < "$scratch/blocks/list"

if [ -z "$work" ]; then
  echo "readme: no setup block was run" >&2
  failures=$((failures + 1))
fi
if [ $failures -ne 0 ]; then
  echo "readme: $failures block(s) failed; the runs are kept in $scratch" >&2
  exit 1
fi
if [ $ran -eq 0 ]; then
  echo "readme: no block was run" >&2
  exit 1
fi
rm -rf "$scratch"
exit 0
