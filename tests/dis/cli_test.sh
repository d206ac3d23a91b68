#!/bin/sh
# The command line of kavrell-dis: options, messages on standard error, exit statuses.
#
#   cli_test.sh KAVRELL_DIS PWM_EXPECTED_DIR SCRATCH KAVRELL
set -u
dis=$1
pwm=$2
scratch=$3
kavrell=$4
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
failures=0

# expect STATUS STDERR_LINE -- ARGS: runs kavrell-dis, compares the status and the first
# line of standard error (empty: no error output at all).
expect() {
  want_status=$1 want_err=$2
  shift 3
  "$dis" "$@" >out.txt 2>err.txt
  status=$?
  err=$(head -n 1 err.txt)
  if [ "$status" != "$want_status" ] || [ "$err" != "$want_err" ]; then
    echo "FAIL: kavrell-dis $*"
    echo "  status $status (want $want_status), stderr: $err"
    echo "  want stderr: $want_err"
    failures=$((failures + 1))
  fi
}

expect 0 "" -- --help
for option in --type --rom-size --base --sym -o --listing --version; do
  grep -q -- "^  $option " out.txt || { echo "FAIL: --help does not name $option"; failures=$((failures + 1)); }
done
expect 0 "" -- --version
[ "$(cat out.txt)" = "kavrell-dis 5.0" ] || { echo "FAIL: --version text"; failures=$((failures + 1)); }

expect 2 "kavrell-dis: --type VEP1|VEP2|VEP3 is required" -- "$pwm/pwm.s19"
expect 2 "kavrell-dis: --type: 'VEP4' is none of VEP1, VEP2, VEP3" -- --type VEP4 --rom-size 512 "$pwm/pwm.s19"
expect 2 "kavrell-dis: --rom-size N is required" -- --type VEP2 "$pwm/pwm.s19"
expect 2 "kavrell-dis: --rom-size: 1024 is no ROM size of VEP1 (256 or 512)" -- --type vep1 --rom-size 1024 x.s19
expect 2 "kavrell-dis: --rom-size: '12x' is no number" -- --type VEP2 --rom-size 12x x.s19
expect 2 "kavrell-dis: --base: '\$10G' is no number" -- --type VEP2 --rom-size 512 --base '$10G' x.s19
expect 2 "kavrell-dis: The following argument was not expected: --bogus" -- --bogus
expect 2 "kavrell-dis: --sym: 1 required FILE missing" -- --type VEP2 --rom-size 512 --sym
expect 2 "kavrell-dis: no image named" -- --type VEP2 --rom-size 512
expect 2 "kavrell-dis: nothere.s19: cannot read: No such file or directory" -- --type VEP2 --rom-size 512 nothere.s19

printf 'hello\nworld\n' > hello.txt
expect 2 "kavrell-dis: hello.txt: not an S-record file (no line starts with S and a digit)" -- --type VEP2 --rom-size 512 hello.txt
[ -s out.txt ] && { echo "FAIL: output for a file that is no S-record file"; failures=$((failures + 1)); }

# The image comes back; with -o the source goes to the file and nothing to standard output.
expect 0 "" -- --type VEP2 --rom-size 512 --sym "$pwm/pwm.sym" -o back.asc "$pwm/pwm.s19"
grep -q '^PWM_HIGH:$' back.asc || { echo "FAIL: -o file without the label PWM_HIGH"; failures=$((failures + 1)); }
[ -s out.txt ] && { echo "FAIL: standard output written with -o"; failures=$((failures + 1)); }
expect 0 "" -- --type=VEP2 --rom-size=512 --listing "$pwm/pwm.s19"
grep -q '^0:000  5C5C35FE  2  AU ERT := ERT + P; CHAN PAC := LOW, WRITE_MER, NEG_MRL; END\.$' out.txt ||
  { echo "FAIL: listing line of the first word"; failures=$((failures + 1)); }
grep -q '^0:188  000A000A  E  slot 0: START_ADDRESS 0, L0_00A, RAM P <- PRM0, DISABLE_MATCH; slot 1: ' out.txt ||
  { echo "FAIL: listing line of the first entry word"; failures=$((failures + 1)); }

# A damaged record: the source is written all the same, and the status says it will not
# reassemble to the image.
sed '5s/05\r$/06\r/' "$pwm/pwm.s19" > damaged.s19
expect 1 "kavrell-dis: damaged.s19:5: address \$001C: damaged S1 record: checksum 06, the bytes give 05" -- --type VEP2 --rom-size 512 damaged.s19
grep -q '^// Does NOT reassemble' out.txt || { echo "FAIL: no warning in the output's header"; failures=$((failures + 1)); }

# Standard input and output as "-".
expect 0 "" -- --type VEP2 --rom-size 512 -o - - < "$pwm/pwm.s19"
grep -q '^// <standard input> read back by kavrell-dis$' out.txt || { echo "FAIL: - as the image"; failures=$((failures + 1)); }
[ -e ./- ] && { echo "FAIL: -o - wrote a file named -"; failures=$((failures + 1)); }
expect 2 "kavrell-dis: the image and the symbol file cannot both be standard input" -- --type VEP2 --rom-size 512 --sym - -

# Only regular files are read, and no more of them than an image can hold: a device, a
# FIFO without a writer and a file far too long are refused at once.
expect 2 "kavrell-dis: /dev/zero: cannot read: it is no regular file" -- --type VEP2 --rom-size 512 /dev/zero
mkfifo fifo.s19
timeout -k 2 10 "$dis" --type VEP2 --rom-size 512 fifo.s19 >out.txt 2>err.txt
status=$?
[ "$status" = 2 ] && grep -q 'fifo.s19: cannot read: it is no regular file' err.txt ||
  { echo "FAIL: a FIFO: status $status, $(cat err.txt)"; failures=$((failures + 1)); }
truncate -s 5M long.s19
expect 2 "kavrell-dis: long.s19: longer than the 4194304 bytes a file of its kind can hold" -- --type VEP2 --rom-size 512 long.s19
timeout -k 2 60 "$dis" --type VEP2 --rom-size 512 - < /dev/zero >out.txt 2>err.txt
grep -q 'standard input is longer than the 4194304 bytes' err.txt || { echo "FAIL: endless standard input"; failures=$((failures + 1)); }

# A file of many damaged records: a bounded number of messages, then a count of the rest.
awk 'BEGIN { for (i = 0; i < 5000; i++) print "S1XX" }' > damaged-many.s19
expect 1 "kavrell-dis: damaged-many.s19:1: damaged S1 record: character 'X' in column 3 is no hexadecimal digit" -- --type VEP2 --rom-size 512 damaged-many.s19
lines=$(wc -l < err.txt)
[ "$lines" -le 60 ] || { echo "FAIL: $lines message lines for 5000 damaged records"; failures=$((failures + 1)); }
grep -q 'damaged-many.s19: and 4951 more messages left out$' err.txt || { echo "FAIL: no count of the messages left out"; tail -2 err.txt; failures=$((failures + 1)); }
[ "$(wc -l < out.txt)" -le 60 ] || { echo "FAIL: a comment line for each damaged record"; failures=$((failures + 1)); }

# The wrong base: one message that names the lowest address and the base that fits.
expect 1 "kavrell-dis: $pwm/pwm.s19:4: 6 of 6 data records lie beyond the 2048 words of a ROM image at base \$0800; the lowest address of the data is \$0000: --base \$0000 would fit it" -- --type VEP2 --rom-size 512 --base 0x800 "$pwm/pwm.s19"
[ "$(wc -l < err.txt)" = 1 ] || { echo "FAIL: more than one line for the wrong base"; cat err.txt; failures=$((failures + 1)); }

# The command the output names, pasted into a shell, gives the same image: the '$' of
# the base stays the assembler's.
printf '%%TYPE VEP2, 1024.\nSTART: NOP.\n%%ORG 1, 0.\nFAR: NOP.\n' > based.asc
"$kavrell" based.asc /SRECTYPE 2 /SRECBASE '$20000' /NOLIST /NOTABLES >/dev/null || { echo "FAIL: assembling based.asc"; failures=$((failures + 1)); }
mkdir -p back
expect 0 "" -- --type VEP2 --rom-size 1024 --base 0x20000 -o back/based.asc based.s19
command=$(sed -n 's|^// Reassembles to the same image with: ||p' back/based.asc)
case $command in *"'\$20000'"*) ;; *) echo "FAIL: the base is not quoted: $command"; failures=$((failures + 1)) ;; esac
(PATH=$(dirname "$kavrell"):$PATH && eval "$command /NOLIST /NOTABLES" >/dev/null)
cmp -s based.s19 back/based.s19 || { echo "FAIL: the pasted command gave another image: $command"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "kavrell-dis command line: all passed"
