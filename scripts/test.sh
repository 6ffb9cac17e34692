#!/usr/bin/env bash
# Installs what is missing, builds lumetra three ways (plain, AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer for the sound tests) and runs every test
# under a private X display and a private sound server, and tests the plain build's Debian
# package (scripts/test-package.sh); then builds the fuzz targets with
# clang and libFuzzer and runs each for a bounded time (LUMETRA_FUZZ_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

build build
build build-asan -DLUMETRA_BUILD_BENCH=OFF -DLUMETRA_BUILD_SKETCH=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
build build-tsan -DLUMETRA_BUILD_BENCH=OFF -DLUMETRA_TEST_MODULES=sound -DCMAKE_CXX_FLAGS="-fsanitize=thread"
cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j"$jobs"

echo "== example sketch, built against an installed copy of the framework"
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix" >/dev/null
cmake -S examples/hello -B build-example -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build-example -j"$jobs"
rm -rf "$prefix"
echo "== the same sketch, with the framework's source tree added to its project (framework only)"
cmake -S examples/hello -B build-example-source -DLUMETRA_SOURCE_DIR="$PWD" >/dev/null
cmake --build build-example-source -j"$jobs"
if [ -e build-example-source/lumetra/sketch ] || [ -e build-example-source/lumetra/tests ]; then
  echo "LUMETRA_FRAMEWORK_ONLY still configured the visualiser or the tests" >&2
  exit 1
fi

source scripts/services.sh
start_xvfb
start_pulse

# A sanitizer report fails the program that drew it, child processes of the tests included
# (the exit status is what the tests check), and leaks at exit count as reports.
#
# intercept_tls_get_addr=0: the sanitizer runtimes here (GCC 12's and clang 14's) watch
# __tls_get_addr to learn where each thread's dynamic TLS blocks lie, and when a block is not
# where they expect they guess it is glibc 2.19's layout and read a size and start from the 16
# bytes in front of it. glibc 2.36 mallocs the block instead, so those bytes are the sanitizer's
# own chunk header. Whenever the block lands 16 bytes past a page boundary (Mesa's swrast_dri.so
# has a 32-byte block, in 48-byte chunks: one chunk in 256, so whether it is hit depends on the
# heap's history, and so on the machine) the leak checker scans a nonsense range at exit and
# dies ("Tracer caught signal 11", exit 23). Without the watch the blocks are still scanned, as
# ordinary heap reached from the thread's DTV, so no leak is hidden. The test
# Sanitizer.DynamicTlsOnAPageBoundary (tests/sanitizer/) shows the fault and guards this setting.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=23:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp

status=0
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" || status=1
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build-asan --output-on-failure -j"$jobs" || status=1
echo "== sound tests under ThreadSanitizer"
ctest --test-dir build-tsan --output-on-failure -j"$jobs" || status=1
echo "== the Debian package: made, checked by lintian, installed, used and removed"
scripts/test-package.sh build || status=1

echo "== fuzzing, ${LUMETRA_FUZZ_SECONDS:-60} s per target"
root=$PWD
rm -rf build-fuzz/corpus
fuzz/make-seeds.sh build-fuzz/corpus >/dev/null 2>&1
for target in soundFile shapes bands text image coverArt; do
  # -timeout: one input running longer than that is a hang; any crash, hang, leak or sanitizer
  # report ends the run with a non-zero status and leaves the input in build-fuzz/.
  if ! (cd build-fuzz && LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp:print_suppressions=0 ./fuzz_$target -max_total_time="${LUMETRA_FUZZ_SECONDS:-60}" -timeout=10 \
        -max_len=16384 -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/$target-" \
        corpus/$target >fuzz-$target.log 2>&1); then
    echo "fuzz_$target FAILED:"
    tail -n 60 build-fuzz/fuzz-$target.log
    status=1
  fi
  grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|Done [0-9]+ runs" build-fuzz/fuzz-$target.log |
    sed "s/^/fuzz_$target: /"
done
exit $status
