#!/usr/bin/env bash
# Builds everything and runs every test: the style checks, the suite (built
# with GCC), the Debian package (built, checked, and as root installed and
# removed), the suite again built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test

jobs=$(nproc 2>/dev/null || echo 2)

# The tests this machine did not let run (no root, no mount namespace ...),
# each with the reason it gave.
list_skipped() {
  awk '/^\[ RUN      \] / { test = $4 }
       / Skipped$/ { getline reason; print "test: skipped " test ": " reason }' \
    "$1/Testing/Temporary/LastTest.log"
}

cmake -S . -B build -DPLOVER_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
bash scripts/lint.sh build
ctest --test-dir build --output-on-failure -j "$jobs"
list_skipped build

bash scripts/check-package.sh

cmake -S . -B build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPLOVER_WERROR=ON -DPLOVER_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
# Some tests run programs as nobody, who cannot read a checkout in root's
# home: the sanitizers read their suppressions from a copy anyone can read.
suppressions=$(mktemp "${TMPDIR:-/tmp}/asan_suppressions.XXXXXX")
trap 'rm -f "$suppressions"' EXIT
cp tests/asan_suppressions.txt "$suppressions"
chmod 0644 "$suppressions"
ASAN_OPTIONS="detect_leaks=0:suppressions=$suppressions" ctest --test-dir build-asan --output-on-failure -j "$jobs"
list_skipped build-asan

bash scripts/fuzz.sh
echo "test: all passed"
