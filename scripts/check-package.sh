#!/usr/bin/env bash
# Builds the Debian package from a Release build and checks it: its file
# list, that lintian finds no error and no warning in it, that its maintainer
# is the address the programs give for reports, that the packed kestrel in it
# still runs (nothing stripped its program off), that the manual pages render
# without warnings, and, as root, that it installs with apt-get, converts the
# sample folder it installs and goes away without leftovers when purged.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-deb
jobs=$(nproc 2>/dev/null || echo 2)
fail() { echo "package: $*" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPLOVER_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -f "$build"/kestrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$PWD/$build"/kestrel_*_*.deb)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Exactly the expected files, no more.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort >"$scratch/files"
diff -u tests/package/files.expected "$scratch/files" || fail "unexpected file list in $deb"

# Debian's own checks: errors and warnings fail, notes are shown. (As root
# lintian says it would rather not be: not a finding.)
if command -v lintian >/dev/null; then
  { lintian --fail-on error,warning "$deb" 2>&1 || echo "lintian: failed"; } |
    sed '/^running with root privileges/d; s/^/package: /' | tee "$scratch/lintian"
  ! grep -q '^package: \(E\|W\|lintian: failed\)' "$scratch/lintian" || fail "lintian finds faults in $deb"
else
  echo "package: lintian is not installed; its checks skipped"
fi

dpkg-deb -x "$deb" "$scratch/root"
usr="$scratch/root/usr"
# One address for reports: the package's maintainer, and what both programs
# print under their error report.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
address=${maintainer##*<}
address=${address%>}
for program in kestrel kestrel-tree; do
  grep -qaF "$address" "$usr/bin/$program" || fail "$program does not give $address for reports"
done
for binary in plover ploverc; do
  file "$usr/bin/$binary" | grep -q ', stripped' || fail "$binary is not stripped"
done
"$usr/bin/ploverc" --list "$usr/bin/kestrel" | grep -q '^1 ' || fail "kestrel lost its program"
"$usr/bin/ploverc" --list "$usr/bin/kestrel-tree" | grep -q '^1 ' || fail "kestrel-tree lost its program"

# A run on a copy of the sample folder: one record per message.
converts_samples() {
  local kestrel=$1 samples=$2 work
  work=$(mktemp -d -p "$scratch")
  cp "$samples"/* "$work"/
  (cd "$work" && "$kestrel" >/dev/null) || fail "$kestrel ended with status $?"
  local records
  records=$(grep -c '^From ' "$work/converted.msgs")
  [ "$records" -eq "$(ls "$samples" | wc -l)" ] || fail "$kestrel wrote $records records"
}
converts_samples "$usr/bin/kestrel" "$usr/share/doc/kestrel/examples/pmmail"

for page in "$usr"/share/man/man1/*.1.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
for page in man/*.1; do
  warnings=$(groff -ww -z -man "$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

if [ "$(id -u)" -ne 0 ]; then
  echo "package: built and checked; install and removal skipped (they need root)"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
if dpkg-query -W -f='${Status}' kestrel 2>/dev/null | grep -q ' installed'; then
  apt-get purge -y kestrel >/dev/null
fi
apt-get install -y "$deb" >/dev/null 2>&1 || fail "apt-get install $deb failed"
[ "$(command -v kestrel)" = /usr/bin/kestrel ] || fail "kestrel is not on the PATH"
man -w kestrel | grep -q '^/usr/share/man/man1/kestrel.1.gz$' || fail "man kestrel finds no page"
converts_samples kestrel /usr/share/doc/kestrel/examples/pmmail
apt-get purge -y kestrel >/dev/null 2>&1 || fail "apt-get purge kestrel failed"
while read -r path; do
  [ ! -e "$path" ] || fail "$path is left after the purge"
done <tests/package/files.expected
for folder in /usr/share/doc/kestrel; do
  [ ! -e "$folder" ] || fail "$folder is left after the purge"
done
dpkg-query -W -f='${Status}' kestrel 2>/dev/null | grep -q ' installed' && fail "still installed"
echo "package: built, checked, installed, run and purged"
