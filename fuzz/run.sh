#!/bin/sh
# Runs each fuzzer for a fixed time on the committed seeds, with new inputs kept in the
# build directory (never in fuzz/corpus). Any finding (a crash, a failed check, a leak, a
# sanitizer report, a timeout) ends the run with the fuzzer's non-zero status and leaves
# the input as crash-*, leak-* or timeout-* in the build directory's fuzz/ folder.
#   fuzz/run.sh <fuzz build directory> <seconds per fuzzer> [more libFuzzer flags]
set -eu
build=$(cd "$1" && pwd)/fuzz
seconds=$2
shift 2
source=$(cd "$(dirname "$0")" && pwd)
cd "$build"
mkdir -p corpus-assembly corpus-commandline
status=0
./assembly_fuzzer -dict=kavrell.dict -max_total_time="$seconds" -timeout=25 \
  -print_final_stats=1 "$@" corpus-assembly "$source/corpus/assembly" || status=$?
if [ $status -eq 0 ]; then
  ./commandline_fuzzer -dict="$source/cmdline.dict" -max_total_time="$seconds" -timeout=25 \
    -print_final_stats=1 "$@" corpus-commandline "$source/corpus/commandline" || status=$?
fi
# The language server, where it is built.
if [ $status -eq 0 ] && [ -x ./lsp_fuzzer ]; then
  mkdir -p corpus-lsp
  ./lsp_fuzzer -max_total_time="$seconds" -timeout=25 -print_final_stats=1 "$@" \
    corpus-lsp "$source/corpus/lsp" || status=$?
fi
# The command-line fuzzer's and the language server fuzzer's private working directories.
rm -rf kavrell-cmdline-fuzz-* kavrell-lsp-fuzz-*
exit $status
