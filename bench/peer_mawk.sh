#!/bin/sh
# Runs the mawk converter over one folder: peer_mawk.sh FOLDER OUTPUT
set -e
dir=$(cd "$(dirname "$0")" && pwd)
cd "$1"
find . -maxdepth 1 -type f -iname '*.msg' -printf '%T@ %f\n' | sed 's/^\([0-9]*\)\.[0-9]* /\1 /' |
  mawk -f "$dir/peer_mawk.awk" > "$2"
