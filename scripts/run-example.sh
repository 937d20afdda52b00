#!/usr/bin/env bash
# Builds kestrel and converts the sample PMMail folder in a scratch copy, so the
# samples in the source tree stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

scratch=scratch/pmmail
rm -rf "$scratch"
mkdir -p "$scratch"
cp examples/pmmail/* "$scratch"/
(cd "$scratch" && ../../build/bin/kestrel) || status=$?
echo
echo "Mailbox:        $PWD/$scratch/converted.msgs"
echo "Converted list: $PWD/$scratch/converted.files"
echo "To read it in Thunderbird: rename converted.msgs (say, to PMMail), copy it into the"
echo "Local Folders directory of your profile (~/.thunderbird/<profile>/Mail/Local Folders/),"
echo "and restart Thunderbird; the folder appears under Local Folders."
exit "${status:-0}"
