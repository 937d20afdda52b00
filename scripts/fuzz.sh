#!/usr/bin/env bash
# Builds the container fuzzer with clang and runs it for a bounded time
# (FUZZ_SECONDS, 20 by default). Fails when the fuzzer finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-20}"
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPLOVER_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target container_fuzzer -j "$(nproc 2>/dev/null || echo 2)"

# Work on a copy of the seeds so the corpus in the tree stays as it is.
corpus="$build/container_corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp launcher/fuzz/container_corpus/* "$corpus"/
artifacts="$build/fuzz-artifacts/"
mkdir -p "$artifacts"

"$build/bin/container_fuzzer" "$corpus" \
  -dict=launcher/fuzz/container.dict \
  -max_len=4096 \
  -max_total_time="$seconds" \
  -artifact_prefix="$artifacts" \
  -print_final_stats=1 2>"$build/fuzz.log" || {
  tail -n 40 "$build/fuzz.log" >&2
  echo "fuzz: the container fuzzer failed; the input is in $artifacts" >&2
  exit 1
}
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$build/fuzz.log" || true
echo "fuzz: container reader survived ${seconds}s"
