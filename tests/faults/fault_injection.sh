#!/bin/sh
# Runs of kavrell where the machine is less tidy than a test directory: outputs that
# cannot be replaced, names taken by directories, links and FIFOs, file-size and memory
# limits, interrupts during the pass and during the writing, concurrent runs. Each
# scenario checks the exit status, the console text and exactly which files exist
# afterwards, with which content.
#   fault_injection.sh <kavrell binary> <scenario> [sanitized]
# Exit status 0 passed, 1 failed, 77 skipped (the reason is printed).
#
# The runs take place in a private folder under $TMPDIR (or /tmp), removed when the
# scenario passes: the debugger table names the folder of each source in 80 characters,
# and a build tree deep in a user's home would not fit.
set -u
kavrell=$1
scenario=$2
sanitized=${3:-}
case $kavrell in /*) ;; *) kavrell=$(pwd)/$kavrell ;; esac
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrell-faults.XXXXXX") || exit 1
work=$(cd "$work" && pwd -P)
# The unprivileged runs must reach the folders inside.
chmod 755 "$work" || exit 1
fail=0

skip() { echo "skipped: $*"; rm -rf "$work"; exit 77; }
problem() { echo "FAILED: $*"; fail=1; }

# run arguments: runs kavrell in $dir under the command in $wrap (a limit, a timeout;
# none when empty), console to $dir.out (outside the directory, so that the directory
# holds only what the run left), status in $status.
wrap=""
run() {
  (cd "$dir" && $wrap "$kavrell" "$@") > "$dir.out" 2>&1 < /dev/null
  status=$?
}

# As run, but as a user that cannot write the directory even when the tests run as root,
# whom a read-only directory does not stop.
run_unprivileged() {
  if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv > /dev/null || skip "running as root without setpriv to drop privileges"
    (cd "$dir" && setpriv --reuid=65534 --regid=65534 --clear-groups "$kavrell" "$@") \
      > "$dir.out" 2>&1 < /dev/null
  else
    (cd "$dir" && "$kavrell" "$@") > "$dir.out" 2>&1 < /dev/null
  fi
  status=$?
}

expect_status() {
  [ "$status" -eq "$1" ] || problem "exit status $status, expected $1"
}

# The console text, with the directory shown as $DIR, against the here-document.
expect_console() {
  sed "s|$dir|\$DIR|g" "$dir.out" > "$dir.console"
  if ! cat | cmp -s - "$dir.console"; then
    problem "console text differs; it was:"
    cat "$dir.console"
  fi
}

# What the directory holds, one "type name" line each (f file, d directory, l link,
# p FIFO), hidden files included, against the arguments.
expect_files() {
  actual=$(cd "$dir" && find . -mindepth 1 -maxdepth 1 -printf '%y %P\n' | LC_ALL=C sort)
  expected=$(for entry in "$@"; do echo "$entry"; done | LC_ALL=C sort)
  if [ "$actual" != "$expected" ]; then
    problem "files differ; expected:"
    echo "$expected"
    echo "but found:"
    echo "$actual"
  fi
}

# The file's bytes equal the reference file's; listings without the clock of the header.
expect_same() {
  if [ "${1%.lst}" != "$1" ]; then
    sed 's/[0-9]*:[0-9][0-9]:[0-9][0-9]/<time>/' "$dir/$1" > "$work/actual.lst"
    sed 's/[0-9]*:[0-9][0-9]:[0-9][0-9]/<time>/' "$2" > "$work/expected.lst"
    cmp -s "$work/actual.lst" "$work/expected.lst" || problem "$1 differs from $2"
  else
    cmp -s "$dir/$1" "$2" || problem "$1 differs from $2"
  fi
}

expect_text() {
  [ "$(cat "$dir/$1")" = "$2" ] || problem "$1 holds '$(cat "$dir/$1")', expected '$2'"
}

# A fresh directory with the given source as prog.asc.
fresh() {
  dir=$work/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$2" "$dir/prog.asc"
}

clean_source=$root/examples/pwm/pwm.asc
error_source=$root/tests/e2e/cases/run_errors_write_listing_only/prog.asc
banner='KAVRELL 5.0 Copyright (c) 2026 The KAVRELL developers'

# The outputs of prog.asc in $dir from a run with nothing in its way, moved to $ref (the
# same directory matters: the debugger table holds the source's path); its console in
# $ref.out.
reference() {
  ref=$dir.reference
  rm -rf "$ref"
  mkdir -p "$ref"
  (cd "$dir" && "$kavrell" prog "$@") > "$ref.out" 2>&1 < /dev/null
  ref_status=$?
  [ $ref_status -eq 0 ] || [ $ref_status -eq 5 ] || {
    echo "the reference run failed"
    cat "$ref.out"
    exit 1
  }
  for f in "$dir"/prog.*; do
    [ "$f" = "$dir/prog.asc" ] || mv "$f" "$ref/"
  done
  sed -i "s|$dir|\$DIR|g" "$ref.out"
}

# A source of about `lines` comment lines and one word: the pass takes a while.
big_source() {
  {
    echo '%TYPE VEP2, 512.'
    yes '(* a comment line the scanner must read through to its end *) // and a tail' |
      head -n "$2"
    echo 'NOP.'
  } > "$1"
}

# Waits until the run's start has deleted the planted prog.s19: the pass is under way.
wait_for_pass() {
  tries=0
  while [ -e "$dir/prog.s19" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 2000000 ] || ! kill -0 "$1" 2> /dev/null; then return 1; fi
  done
  return 0
}

# Waits until the run has read its whole source (the kernel's count of bytes read), so
# that the scanner is at work on it.
wait_for_scanning() {
  size=$(wc -c < "$dir/prog.asc")
  while kill -0 "$1" 2> /dev/null; do
    read_bytes=$(sed -n 's/^rchar: //p' "/proc/$1/io" 2> /dev/null)
    [ -n "$read_bytes" ] && [ "$read_bytes" -ge "$size" ] && return 0
  done
  return 1
}

# Waits until the process has used `ticks` more clock ticks of processor time (user and
# system, fields 14 and 15 of /proc/<pid>/stat; the name in field 2 holds no blank here).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2> /dev/null; }
wait_for_ticks() {
  start=$(cpu_ticks "$1")
  [ -n "$start" ] || return 1
  while now=$(cpu_ticks "$1") && [ -n "$now" ]; do
    [ $((now - start)) -ge "$2" ] && return 0
  done
  return 1
}

# Whether a temporary output file exists in $dir.
writing() {
  for f in "$dir"/.kavrell-*.tmp; do [ -e "$f" ] && return 0; done
  return 1
}

case $scenario in

readonly_dir_errors)
  # The old outputs cannot be deleted and the run has errors: it must not leave them
  # looking like its own, nor append its listing to the old one.
  fresh readonly_dir_errors "$error_source"
  for ext in s19 sym tab lst; do echo "old $ext" > "$dir/prog.$ext"; done
  chmod 666 "$dir"/prog.*
  chmod 555 "$dir"
  run_unprivileged prog
  chmod 755 "$dir"
  expect_status 3
  expect_console << EOF
$banner
ERROR 54 in \$DIR/prog.asc, line 3, Illegal A bus source
WARNING 504 in \$DIR/prog.asc, No entry points found
ERROR 47 in \$DIR/prog.asc, line 4, Label not found
Can not write file \$DIR/prog.s19
Assembly stopped
Can not open file:  \$DIR/prog.lst
Assembly stopped
EOF
  expect_files "f prog.asc" "f prog.s19" "f prog.sym" "f prog.tab" "f prog.lst"
  for ext in s19 sym tab lst; do expect_text prog.$ext "old $ext"; done
  ;;

readonly_dir_clean)
  # A clean source: without the old files the run cannot create its own; with them it
  # must not write into them and end with status 0.
  fresh readonly_dir_clean "$clean_source"
  chmod 555 "$dir"
  run_unprivileged prog
  chmod 755 "$dir"
  expect_status 3
  expect_console << EOF
$banner
Can not open file:  \$DIR/prog.s19
Assembly stopped
Can not open file:  \$DIR/prog.lst
Assembly stopped
EOF
  expect_files "f prog.asc"

  for ext in s19 sym tab lst; do echo "old $ext" > "$dir/prog.$ext"; done
  chmod 666 "$dir"/prog.*
  chmod 555 "$dir"
  run_unprivileged prog
  chmod 755 "$dir"
  expect_status 3
  expect_console << EOF
$banner
Can not write file \$DIR/prog.s19
Assembly stopped
Can not open file:  \$DIR/prog.lst
Assembly stopped
EOF
  expect_files "f prog.asc" "f prog.s19" "f prog.sym" "f prog.tab" "f prog.lst"
  for ext in s19 sym tab lst; do expect_text prog.$ext "old $ext"; done
  ;;

concurrent_runs)
  # Runs on the same source at the same time: each ends with status 0 and every output
  # is one run's whole file, never two appended or interleaved. Each run starts while
  # the one before it reads the source, so that it deletes the old outputs before the
  # earlier run writes its own, and writes its own after them.
  big=$work/big.asc
  big_source "$big" 200000
  fresh concurrent_runs "$big"
  reference
  [ -r /proc/self/io ] || skip "no /proc/<pid>/io to tell when the scanner is at work"
  pids=""
  for i in 1 2 3 4; do
    (cd "$dir" && exec "$kavrell" prog) > "$dir.run$i" 2>&1 &
    pids="$pids $!"
    wait_for_scanning $!
  done
  for pid in $pids; do
    wait "$pid" || problem "a concurrent run ended with status $?"
  done
  expect_files "f prog.asc" "f prog.s19" "f prog.sym" "f prog.tab" "f prog.lst"
  for ext in s19 sym tab lst; do expect_same prog.$ext "$ref/prog.$ext"; done
  ;;

link_planted_during_pass)
  # A link put at an output's name while the pass runs must be replaced, not followed:
  # the file it points to stays as it was.
  big=$work/big.asc
  big_source "$big" 400000
  fresh link_planted_during_pass "$big"
  reference /NOLIST
  echo precious > "$work/victim"
  touch "$dir/prog.s19"
  (cd "$dir" && exec "$kavrell" prog /NOLIST) > "$dir.out" 2>&1 &
  pid=$!
  wait_for_pass $pid || { kill $pid 2> /dev/null; skip "the run ended before a link could be planted"; }
  kill -STOP $pid
  if writing || [ -e "$dir/prog.s19" ]; then
    kill -CONT $pid
    wait $pid
    skip "the run was writing already when the link was planted"
  fi
  ln -s "$work/victim" "$dir/prog.s19"
  ln -s "$work/victim" "$dir/prog.sym"
  kill -CONT $pid
  wait $pid
  status=$?
  expect_status 0
  expect_files "f prog.asc" "f prog.s19" "f prog.sym" "f prog.tab"
  for ext in s19 sym tab; do expect_same prog.$ext "$ref/prog.$ext"; done
  [ "$(cat "$work/victim")" = precious ] || problem "the link's target was written"
  ;;

output_names_taken)
  # Before the run, each output name is taken by a directory, a link or a FIFO.
  for ext in s19 sym tab lst; do
    fresh "directory_$ext" "$clean_source"
    mkdir "$dir/prog.$ext"
    touch "$dir/prog.$ext/inside"
    run prog
    expect_status 3
    case $ext in
      lst)
        expect_console << EOF
$banner
Can not open file:  \$DIR/prog.lst
Assembly stopped
EOF
        expect_files "f prog.asc" "d prog.lst" ;;
      *)
        expect_console << EOF
$banner
Can not open file:  \$DIR/prog.$ext
Assembly stopped
EOF
        # The outputs written before it are deleted; the listing is written.
        expect_files "f prog.asc" "d prog.$ext" "f prog.lst" ;;
    esac
  done
  # Links (one dangling) and FIFOs at the names are removed with the old outputs; the
  # files the links point to are left alone, and nothing waits for a FIFO's reader.
  fresh links_and_fifos "$clean_source"
  reference
  echo precious > "$work/victim"
  ln -s "$work/victim" "$dir/prog.s19"
  ln -s "$work/nowhere" "$dir/prog.sym"
  mkfifo "$dir/prog.tab" "$dir/prog.lst"
  wrap="timeout 60"
  run prog
  wrap=""
  expect_status 0
  expect_console < "$ref.out"
  expect_files "f prog.asc" "f prog.s19" "f prog.sym" "f prog.tab" "f prog.lst"
  for ext in s19 sym tab lst; do expect_same prog.$ext "$ref/prog.$ext"; done
  [ "$(cat "$work/victim")" = precious ] || problem "the link's target was written"
  ;;

fifo_source)
  # A FIFO as the source or as an include is no file to read: it is refused at once
  # instead of waiting for a writer for ever. A kavrell that waited all the same is ended
  # by the test itself: it takes SIGTERM as an interrupt, and an open() that waits for a
  # writer goes on waiting after the handler, so SIGKILL follows 2 s later. The run then
  # fails with status 137, in seconds, and leaves no process behind.
  dir=$work/fifo_source
  mkdir -p "$dir"
  mkfifo "$dir/prog.asc"
  wrap="timeout -k 2 10"
  run prog
  expect_status 3
  expect_console << EOF
$banner
Can not open file:  prog.asc
Assembly stopped
EOF
  expect_files "p prog.asc"

  dir=$work/fifo_include
  mkdir -p "$dir"
  printf "%%TYPE VEP2, 512.\n%%INCLUDE 'pipe.inc'.\nNOP.\n" > "$dir/prog.asc"
  mkfifo "$dir/pipe.inc"
  run prog /NOLIST
  expect_status 3
  expect_console << EOF
$banner
Can not open file:  pipe.inc
Assembly stopped
WARNING 504 in \$DIR/prog.asc, No entry points found
EOF
  expect_files "f prog.asc" "p pipe.inc"
  wrap=""
  ;;

file_size_limit)
  # A small file-size limit on each output in turn (the options leave the others out):
  # the write fails as on a full disk, with 210 and status 3, instead of the process
  # being killed; no output is left cut short.
  # Sizes of the clean outputs: .s19 466, .sym 224, .tab 569, .lst 9067 bytes.
  for case in "s19 400 /NOTABLES /NOLIST" "sym 200 /NOSREC /NOLIST" \
              "tab 400 /NOSREC /NOLIST" "lst 4096 /NOSREC /NOTABLES"; do
    set -- $case
    ext=$1
    limit=$2
    shift 2
    fresh "fsize_$ext" "$clean_source"
    wrap="prlimit --fsize=$limit --"
    run prog "$@"
    expect_status 3
    expect_console << EOF
$banner
Can not write file \$DIR/prog.$ext
Assembly stopped
EOF
    expect_files "f prog.asc"
  done
  # All four: the .s19 and .sym fit, the .tab does not; the listing does not fit either.
  fresh fsize_all "$clean_source"
  wrap="prlimit --fsize=500 --"
  run prog
  expect_status 3
  expect_console << EOF
$banner
Can not write file \$DIR/prog.tab
Assembly stopped
Can not write file \$DIR/prog.lst
Assembly stopped
EOF
  expect_files "f prog.asc"
  # With room for everything the limit changes nothing.
  fresh fsize_enough "$clean_source"
  reference
  wrap="prlimit --fsize=10000 --"
  run prog
  expect_status 0
  expect_console < "$ref.out"
  for ext in s19 sym tab lst; do expect_same prog.$ext "$ref/prog.$ext"; done
  ;;

dotdot_after_link)
  # With link -> real/sub, "link/../prog" names the directory that holds the link, as
  # the reported path says, not real/ where the kernel would take the '..': the file
  # read, the name reported and the directory written are one.
  dir=$work/dotdot/work
  real=$work/dotdot/real
  mkdir -p "$dir" "$real/sub"
  ln -s ../real/sub "$dir/link"
  cp "$clean_source" "$real/prog.asc"
  cp "$clean_source" "$real/lib.inc"
  cp "$error_source" "$dir/prog.asc"
  reference
  run link/../prog
  expect_status 5
  expect_console < "$ref.out"
  expect_files "l link" "f prog.asc" "f prog.lst"
  expect_same prog.lst "$ref/prog.lst"

  rm "$dir/prog.asc" "$dir/prog.lst"
  run link/../prog
  expect_status 3
  expect_console << EOF
$banner
Can not open file:  link/../prog.asc
Assembly stopped
EOF
  expect_files "l link"

  printf "%%TYPE VEP2, 512.\n%%INCLUDE 'link/../lib.inc'.\n" > "$dir/prog.asc"
  run prog /NOLIST
  expect_status 3
  expect_console << EOF
$banner
Can not open file:  link/../lib.inc
Assembly stopped
WARNING 504 in \$DIR/prog.asc, No entry points found
EOF
  expect_files "l link" "f prog.asc"
  [ "$(cd "$real" && find . | LC_ALL=C sort | tr '\n' ' ')" = ". ./lib.inc ./prog.asc ./sub " ] ||
    problem "the directory behind the link changed"
  ;;

interrupt_during_pass)
  # SIGTERM while the pass reads the source: status 3, "Assembly terminated by user",
  # the listing up to the line reached, and no S-record or table file. Lines of nothing but
  # comments are passed over fast: enough of them that the pass outlasts the wait below.
  big=$work/big.asc
  big_source "$big" 3000000
  fresh interrupt_during_pass "$big"
  touch "$dir/prog.s19"
  (cd "$dir" && exec "$kavrell" prog) > "$dir.out" 2>&1 &
  pid=$!
  [ -r /proc/self/io ] || skip "no /proc/<pid>/io to tell when the scanner is at work"
  wait_for_scanning $pid || skip "the run ended before it could be interrupted"
  # The source is read; two clock ticks of work more and the scanner has recorded lines
  # of it, long before the end of the pass.
  wait_for_ticks $pid 2 || skip "the run ended before it could be interrupted"
  kill -TERM $pid || skip "the run ended before it could be interrupted"
  wait $pid
  status=$?
  expect_status 3
  expect_console << EOF
$banner
Assembly terminated by user
WARNING 504 in \$DIR/prog.asc, No entry points found
EOF
  expect_files "f prog.asc" "f prog.lst"
  grep -q 'Assembly terminated by user' "$dir/prog.lst" ||
    problem "the listing does not show the interruption"
  ;;

interrupt_during_writing)
  # After the pass nothing looks at the interrupt: a SIGINT while the files are written
  # changes nothing, and every file is whole.
  big=$work/big.asc
  big_source "$big" 400000
  fresh interrupt_during_writing "$big"
  reference
  for attempt in 1 2 3 4 5; do
    fresh interrupt_during_writing "$big"
    (cd "$dir" && exec "$kavrell" prog) > "$dir.out" 2>&1 &
    pid=$!
    until writing || ! kill -0 $pid 2> /dev/null; do :; done
    kill -STOP $pid 2> /dev/null
    if writing; then
      kill -INT $pid
      kill -CONT $pid
      wait $pid
      status=$?
      expect_status 0
      expect_console < "$ref.out"
      expect_files "f prog.asc" "f prog.s19" "f prog.sym" "f prog.tab" "f prog.lst"
      for ext in s19 sym tab lst; do expect_same prog.$ext "$ref/prog.$ext"; done
      break
    fi
    kill -CONT $pid 2> /dev/null
    wait $pid
    [ $attempt -eq 5 ] && skip "the writing was never caught in the act"
  done
  ;;

memory_limit)
  # Address-space limits from 50 MB to 1 GB on a large source: every run ends with status
  # 0 and its whole files, or with status 3 and "Insufficient system memory"; never
  # killed, never a file cut short.
  [ "$sanitized" = sanitized ] && skip "the sanitizers need more address space than any limit here"
  # 150 MB of source: the assembler keeps the text and little besides, so it must not fit
  # the lowest limits and must fit the highest.
  big=$work/big.asc
  big_source "$big" 2000000
  fresh memory "$big"
  reference
  fitted=0
  stopped=0
  for mb in 50 100 150 200 300 500 1000; do
    rm -f "$dir"/prog.s19 "$dir"/prog.sym "$dir"/prog.tab "$dir"/prog.lst "$dir"/.kavrell-*
    wrap="prlimit --as=$((mb * 1024 * 1024)) --"
    run prog
    case $status in
      0)
        fitted=$((fitted + 1))
        expect_console < "$ref.out"
        expect_files "f prog.asc" "f prog.s19" "f prog.sym" "f prog.tab" "f prog.lst" ;;
      3)
        stopped=$((stopped + 1))
        tail -n 2 "$dir.out" | cmp -s - << EOF || problem "limit $mb MB: the run did not end with the memory report"
Insufficient system memory
Assembly stopped
EOF
        [ "$(grep -c 'Insufficient system memory' "$dir.out")" -eq 1 ] ||
          problem "limit $mb MB: the memory report is not there once" ;;
      *)
        problem "limit $mb MB: exit status $status"
        cat "$dir.out" ;;
    esac
    for f in "$dir"/prog.* "$dir"/.kavrell-*; do
      name=${f##*/}
      case $name in
        prog.asc|'.kavrell-*') ;;
        .kavrell-*) problem "limit $mb MB: temporary file $name left" ;;
        *) expect_same "$name" "$ref/$name" ;;
      esac
    done
  done
  echo "limits under which the run fitted: $fitted, ran out of memory: $stopped"
  [ $fitted -gt 0 ] && [ $stopped -gt 0 ] ||
    problem "expected some limits to fit and some not: $fitted fitted, $stopped stopped"
  ;;

*)
  echo "unknown scenario $scenario"
  exit 1
  ;;
esac

if [ $fail -eq 0 ]; then rm -rf "$work"; else echo "the runs are kept in $work"; fi
exit $fail
