#!/bin/sh
# Builds what is missing, then measures kestrel against cat and the two peer
# converters. Usage: bench/run.sh [--quick] [other bench.py options]
# PLOVER_BUILD_DIR picks the build directory (default: build beside bench/),
# PLOVER_BENCH_DIR where the corpora are kept (default: /tmp/plover-bench).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${PLOVER_BUILD_DIR:-$root/build}
if [ ! -x "$build/bin/kestrel" ]; then
  { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build "$build" -j "$(nproc)" >/dev/null; } ||
    echo "run.sh: the build failed; measuring what exists" >&2
fi
exec python3 "$here/bench.py" --bin "$build/bin" "$@"
