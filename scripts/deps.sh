#!/usr/bin/env bash
# Installs the Debian packages that are missing: by default only what building
# and running the executables needs; --test adds what the tests need, --bench
# what the benchmarks need. Recommended packages are left out.
# As root it runs apt-get itself; otherwise it prints the command to run with sudo and fails.
set -euo pipefail

# The compiler and the build tool, and Regina REXX's header and run-time
# library (libregina3, with its RexxUtil), which every binary opens.
packages=(cmake make g++ libregina3-dev)
case "${1:-}" in
  --test)
    packages+=(
      pkg-config googletest libgtest-dev libgmock-dev libvterm-dev
      regina-rexx  # the regina command, which tests compare the launcher with
      python3 mawk
      clang libclang-rt-14-dev clang-tidy clang-format
      git          # the style check takes the sources from git ls-files
      util-linux   # setpriv: tests run a child as an unprivileged user
      thunderbird  # the mail client the tests have read a folder tree
      man-db groff dpkg-dev file lintian  # what the package check uses
      debootstrap  # makes the Debian 11 root a self-contained executable is run in
    )
    ;;
  --bench) packages+=(regina-rexx python3 mawk strace valgrind hyperfine) ;;
  "") ;;
  *)
    echo "deps: unknown option $1 (use --test or --bench)" >&2
    exit 2
    ;;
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

install=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -ne 0 ]; then
  echo "deps: missing packages: ${missing[*]}" >&2
  echo "deps: run: sudo apt-get update && sudo ${install[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${install[@]}" || { apt-get update && "${install[@]}"; }
