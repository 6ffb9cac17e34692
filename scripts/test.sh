#!/usr/bin/env bash
# Installs what is missing, builds lumetra three ways (plain, AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer for the sound tests) and runs every test
# under a private X display and a private sound server.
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
build build-asan -DLUMETRA_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
build build-tsan -DLUMETRA_BUILD_BENCH=OFF -DLUMETRA_TEST_MODULES=sound -DCMAKE_CXX_FLAGS="-fsanitize=thread"

echo "== example sketch, built against an installed copy of the framework"
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix" >/dev/null
cmake -S examples/hello -B build-example -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build-example -j"$jobs"
rm -rf "$prefix"

source scripts/services.sh
start_xvfb
start_pulse

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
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
exit $status
