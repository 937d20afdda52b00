#!/usr/bin/env bash
# Thunderbird reads a small hand-made folder tree (four levels, names with
# blanks, an empty folder holding a subfolder, a body line starting "From ")
# and read_tree.sh reports every folder at its place with its message count;
# the tree given to it is left as it was. Only the folders of the tree are
# compared: those Thunderbird makes of its own differ between versions (140
# calls one "Outbox", 153 "Unsent Messages").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/read_tree_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree

# Appends `count` messages to the mbox `file`, CR LF line ends as the
# converter writes them.
messages() {
  local file=$1 count=$2 i
  mkdir -p "$(dirname "$file")"
  : >>"$file"
  for ((i = 1; i <= count; i++)); do
    printf '%s\r\n' "From - Mon Jan 05 21:40:00 2004" "X-Mozilla-Status: 0000" \
      "X-Mozilla-Status2: 00000000" "From: someone@example.org" "Subject: message $i" \
      "" "A body line." "From here on the body goes on." ">From an escaped line." "" >>"$file"
  done
}
messages "$tree/PMMail" 2
messages "$tree/PMMail.sbd/Inbox" 3
messages "$tree/PMMail.sbd/Inbox.sbd/Old mail" 1
messages "$tree/PMMail.sbd/Inbox.sbd/Old mail.sbd/Deep folder" 2
messages "$tree/PMMail.sbd/Sent" 0
messages "$tree/PMMail.sbd/Sent.sbd/Drafts" 1

before=$(cd "$tree" && find . -printf '%p %s %T@\n' | sort)
listing=$(bash "$here/read_tree.sh" "$tree")
got=$(printf '%s\n' "$listing" | grep -e '^PMMail	' -e '^PMMail/' || true)
after=$(cd "$tree" && find . -printf '%p %s %T@\n' | sort)

expected=$(printf '%s\t%s\n' \
  "PMMail" 2 \
  "PMMail/Inbox" 3 \
  "PMMail/Inbox/Old mail" 1 \
  "PMMail/Inbox/Old mail/Deep folder" 2 \
  "PMMail/Sent" 0 \
  "PMMail/Sent/Drafts" 1)
status=0
if [ "$got" != "$expected" ]; then
  echo "read_tree_test: Thunderbird's listing differs from the tree" >&2
  diff <(echo "$expected") <(echo "$got") >&2 || true
  status=1
fi
if [ "$before" != "$after" ]; then
  echo "read_tree_test: the tree given to read_tree.sh was changed" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  status=1
fi
if [ "$status" -eq 0 ]; then
  printf '%s\n' "$got"
  "${THUNDERBIRD_DIR:-/usr/lib/thunderbird}/thunderbird-bin" --version 2>/dev/null || true
fi
exit "$status"
