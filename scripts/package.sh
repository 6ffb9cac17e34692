#!/usr/bin/env bash
# Installs what is missing, builds the program alone (no tests, no benchmarks) in build-package/
# and makes its Debian package there; prints the package's path.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$repo/build-package" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMETRA_BUILD_TESTS=OFF \
  -DLUMETRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$repo/build-package" -j"$(nproc)" >/dev/null
if ! log=$(cd "$repo/build-package" && cpack -G DEB 2>&1); then
  printf '%s\n' "$log" >&2
  exit 1
fi
ls "$repo"/build-package/lumetra_*.deb
