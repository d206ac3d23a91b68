#!/bin/sh
# The command line of kavrell-dis: options, messages on standard error, exit statuses.
#
#   cli_test.sh KAVRELL_DIS PWM_EXPECTED_DIR SCRATCH
set -u
dis=$1
pwm=$2
scratch=$3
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
grep -q '^Usage: kavrell-dis --type VEP1|VEP2|VEP3 --rom-size N' out.txt || { echo "FAIL: --help text"; failures=$((failures + 1)); }
expect 0 "" -- --version
[ "$(cat out.txt)" = "kavrell-dis 5.0" ] || { echo "FAIL: --version text"; failures=$((failures + 1)); }

expect 2 "kavrell-dis: --type VEP1|VEP2|VEP3 is required" -- "$pwm/pwm.s19"
expect 2 "kavrell-dis: --type: 'VEP4' is none of VEP1, VEP2, VEP3" -- --type VEP4 --rom-size 512 "$pwm/pwm.s19"
expect 2 "kavrell-dis: --rom-size N is required" -- --type VEP2 "$pwm/pwm.s19"
expect 2 "kavrell-dis: --rom-size: 1024 is no ROM size of VEP1 (256 or 512)" -- --type vep1 --rom-size 1024 x.s19
expect 2 "kavrell-dis: --rom-size: '12x' is no number" -- --type VEP2 --rom-size 12x x.s19
expect 2 "kavrell-dis: --base: '\$10G' is no number" -- --type VEP2 --rom-size 512 --base '$10G' x.s19
expect 2 "kavrell-dis: unknown option '--bogus'" -- --bogus
expect 2 "kavrell-dis: option --sym needs a value" -- --type VEP2 --rom-size 512 --sym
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

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "kavrell-dis command line: all passed"
