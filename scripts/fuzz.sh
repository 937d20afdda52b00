#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for a bounded time (FUZZ_SECONDS,
# 20 by default): the container reader, and the parsers of what programs and
# terminals send (dates, cursor replies, the cursor tracker, name patterns,
# queue tails, trace lines), and the copy of a message into its mailbox record.
# Fails when a fuzzer finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-20}"
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPLOVER_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target container_fuzzer host_text_fuzzer mail_store_fuzzer \
  -j "$(nproc 2>/dev/null || echo 2)"

# run_fuzzer NAME SEED_DIR DICT MAX_LEN
run_fuzzer() {
  local name=$1 seeds=$2 dict=$3 max_len=$4
  # Work on a copy of the seeds so the corpus in the tree stays as it is.
  local corpus="$build/$name-corpus" artifacts="$build/$name-artifacts/"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$artifacts"
  if [ -n "$seeds" ]; then cp "$seeds"/* "$corpus"/; fi
  "$build/bin/$name" "$corpus" \
    -dict="$dict" \
    -max_len="$max_len" \
    -max_total_time="$seconds" \
    -artifact_prefix="$artifacts" \
    -print_final_stats=1 2>"$build/$name.log" || {
    tail -n 40 "$build/$name.log" >&2
    echo "fuzz: $name failed; the input is in $artifacts" >&2
    exit 1
  }
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$build/$name.log" || true
  echo "fuzz: $name survived ${seconds}s"
}

run_fuzzer container_fuzzer container/fuzz/container_corpus container/fuzz/container.dict 4096
run_fuzzer host_text_fuzzer "" host/fuzz/text.dict 512
run_fuzzer mail_store_fuzzer "" host/fuzz/mail_store.dict 4096
