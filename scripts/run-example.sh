#!/usr/bin/env bash
# Builds kestrel and converts the sample PMMail folder in a scratch copy, so the
# samples in the source tree stay as they are. It installs only what building
# and running kestrel needs, and builds only the executables, in a folder of
# its own (build-example/): the test command's build/ keeps its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=build-example
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target kestrel -j "$(nproc 2>/dev/null || echo 2)"

scratch=scratch/pmmail
rm -rf "$scratch"
mkdir -p "$scratch"
cp examples/pmmail/* "$scratch"/
# A checkout gives every file the time it was written; give each message the
# time it was sent, as PMMail left it, since the mailbox dates come from there.
for f in "$scratch"/*; do
  sent=$(sed -n 's/^Date: //p' "$f" | head -n 1 | tr -d '\r')
  [ -n "$sent" ] && touch -d "$sent" "$f" 2>/dev/null || true
done
(cd "$scratch" && "../../$build/bin/kestrel") || status=$?
echo
echo "Mailbox:        $PWD/$scratch/converted.msgs"
echo "Converted list: $PWD/$scratch/converted.files"
echo "To read it in Thunderbird: rename converted.msgs (say, to PMMail), copy it into the"
echo "Local Folders directory of your profile (~/.thunderbird/<profile>/Mail/Local Folders/),"
echo "and restart Thunderbird; the folder appears under Local Folders."
exit "${status:-0}"
