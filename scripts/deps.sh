#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing:
# --test adds what only the tests need, --bench what the benchmarks need.
# As root it runs apt-get itself; otherwise it prints the command to run with sudo and fails.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  regina-rexx libregina3 libregina3-dev
  googletest libgtest-dev libgmock-dev
  libvterm-dev
  python3
  clang libclang-rt-14-dev clang-tidy clang-format
  mawk
  util-linux  # setpriv: tests run a child as an unprivileged user
)
case "${1:-}" in
  --bench) packages+=(strace valgrind hyperfine) ;;
  # the mail client the tests have read a folder tree; what the package check uses;
  # what makes the Debian 11 root a self-contained executable is run in
  --test) packages+=(thunderbird man-db groff dpkg-dev file debootstrap) ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *" installed") ;;
    *) missing+=("$p") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "deps: missing packages: ${missing[*]}" >&2
  echo "deps: run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y "${missing[@]}" || { apt-get update && apt-get install -y "${missing[@]}"; }
