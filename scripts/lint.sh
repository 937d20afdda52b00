#!/usr/bin/env bash
# The style checks: clang-format over every C++ source (nothing may change),
# then clang-tidy with the checks of .clang-tidy, as errors. Takes the build
# folder whose compile_commands.json names the sources (build/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run --Werror

# GCC's flags in the compile database that clang does not know are no fault.
run-clang-tidy -p "$build" -quiet -j "$(nproc 2>/dev/null || echo 2)" \
  -extra-arg=-Wno-unknown-warning-option \
  "$PWD/(platform|rexx|container|host|launcher|tools|tests|bench)/" >"$build/clang-tidy.log" 2>&1 || {
  grep -E "error:|warning:" "$build/clang-tidy.log" | sort -u >&2 || tail -n 40 "$build/clang-tidy.log" >&2
  echo "lint: clang-tidy found faults (whole log: $build/clang-tidy.log)" >&2
  exit 1
}
echo "lint: format and clang-tidy clean"
