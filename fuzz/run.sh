#!/bin/sh
# Runs each fuzzer for a fixed time on the committed seeds, with new inputs kept in the
# build directory (never in fuzz/corpus). Any finding (a crash, a failed check, a leak, a
# sanitizer report, a timeout) ends the run with the fuzzer's non-zero status and leaves
# the input as crash-*, leak-* or timeout-* in the build directory's fuzz/ folder.
#   fuzz/run.sh <fuzz build directory> <seconds per fuzzer> [more libFuzzer flags]
# KAVRELL_FUZZ_TOOL_SECONDS, when set, is the time of each image-tool fuzzer instead.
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
# The image tools: S-record images, .sym and .tab files, words, dependency rules. After the
# dependency fuzzer, every rule of its corpus is read back by make and Ninja.
tool_seconds=${KAVRELL_FUZZ_TOOL_SECONDS:-$seconds}
for target in image decoder deps; do
  if [ $status -eq 0 ]; then
    mkdir -p "corpus-$target"
    "./${target}_fuzzer" -max_total_time="$tool_seconds" -timeout=25 -print_final_stats=1 "$@" \
      "corpus-$target" "$source/corpus/$target" || status=$?
  fi
done
if [ $status -eq 0 ]; then
  rm -rf deps-readback
  KAVRELL_DEPS_READBACK="$build/deps-readback" ./deps_fuzzer -runs=0 corpus-deps "$source/corpus/deps" \
    >deps-readback.log 2>&1 || { cat deps-readback.log; status=1; }
  if [ $status -eq 0 ]; then sh "$source/deps_readback.sh" deps-readback || status=$?; fi
fi
# The language server, where it is built.
if [ $status -eq 0 ] && [ -x ./lsp_fuzzer ]; then
  mkdir -p corpus-lsp
  ./lsp_fuzzer -max_total_time="$tool_seconds" -timeout=25 -print_final_stats=1 "$@" \
    corpus-lsp "$source/corpus/lsp" || status=$?
fi
# The fuzzers' private working directories.
rm -rf kavrell-cmdline-fuzz-* kavrell-deps-fuzz-* kavrell-image-fuzz-* kavrell-lsp-fuzz-*
exit $status
