#!/usr/bin/env bash
# Has Thunderbird itself read a tree of mbox folders and prints what it saw:
# one line "path<TAB>count" per folder below Local Folders, in Thunderbird's
# own folder order, path parts joined by "/".
#
#   read_tree.sh TREE        TREE holds what goes into Local Folders: mbox
#                            files NAME and directories NAME.sbd/ beside them
#   read_tree.sh --profile P the profile P is kept: its Local Folders
#                            directory, P/Mail/Local Folders, is read in place
#                            (made, with the profile, when missing), and the
#                            indexes and marks Thunderbird writes stay there
#   read_tree.sh --home H    Thunderbird runs as a user whose home is H and
#                            chooses (or, on its first start, makes) its
#                            profile in H/.thunderbird itself; with
#                            READ_TREE_MAKE_LOCAL_FOLDERS=1 it first adds
#                            Local Folders where the profile has none, as
#                            its account settings do; a profile without
#                            Local Folders is listed as the one line
#                            "no Local Folders"
#
# The tree is copied into the Local Folders directory of a fresh profile in a
# scratch directory; Thunderbird runs headless with an AutoConfig script
# (read_tree.cfg) that parses every folder, writes the listing and quits. The
# source tree is never touched. Exit status: 0, or 1 with the reason (and
# Thunderbird's own output) on standard error. READ_TREE_TIMEOUT (seconds,
# default 120) bounds the run. READ_TREE_MARKS and READ_TREE_MESSAGES (see
# read_tree.cfg) mark messages first and list every message.
set -euo pipefail

me=read_tree
here=$(cd "$(dirname "$0")" && pwd)
install=${THUNDERBIRD_DIR:-/usr/lib/thunderbird}

kept=
home=
if [ $# -eq 2 ] && [ "$1" = --profile ]; then
  mkdir -p "$2"
  kept=$(cd "$2" && pwd)
elif [ $# -eq 2 ] && [ "$1" = --home ]; then
  mkdir -p "$2"
  home=$(cd "$2" && pwd)
elif [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "$me: usage: read_tree.sh TREE (a directory), read_tree.sh --profile PROFILE or read_tree.sh --home HOME" >&2
  exit 1
else
  tree=$(cd "$1" && pwd)
fi
if [ ! -x "$install/thunderbird-bin" ] && [ ! -x "$install/thunderbird" ]; then
  echo "$me: Thunderbird is not installed in $install (apt-get install -y thunderbird)" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/read_tree.XXXXXX")
trap 'rm -rf "$scratch"; [ -z "$home" ] || rm -rf "$app"' EXIT

# A private install directory: the system's files by symbolic link, with our
# own defaults/pref holding the AutoConfig switch. The executable itself is
# copied, because Thunderbird finds its install directory from the resolved
# path of the running program. For --home it is always at the same place
# beside the home, because Thunderbird names an installation's default
# profile (profiles.ini, installs.ini) by a hash of that path.
app=$scratch/app
if [ -n "$home" ]; then
  app=$home.read_tree-app
  rm -rf "$app"
fi
mkdir -p "$app/defaults/pref"
for entry in "$install"/* "$install"/.[!.]*; do
  [ -e "$entry" ] || continue
  name=$(basename "$entry")
  case "$name" in
    defaults | thunderbird | thunderbird-bin) ;;
    *) ln -s "$entry" "$app/$name" ;;
  esac
done
for entry in "$install"/defaults/*; do
  name=$(basename "$entry")
  [ "$name" = pref ] || ln -s "$(readlink -f "$entry")" "$app/defaults/$name"
done
for entry in "$install"/defaults/pref/*; do
  [ -e "$entry" ] && ln -s "$(readlink -f "$entry")" "$app/defaults/pref/$(basename "$entry")"
done
binary=$install/thunderbird-bin
[ -x "$binary" ] || binary=$(readlink -f "$install/thunderbird")
cp "$binary" "$app/thunderbird-bin"
cat >"$app/defaults/pref/read_tree_autoconfig.js" <<'PREFS'
pref("general.config.filename", "read_tree.cfg");
pref("general.config.obscure_value", 0);
pref("general.config.sandbox_enabled", false);
PREFS
cp "$here/read_tree.cfg" "$app/read_tree.cfg"

# A fresh profile with only the Local Folders account, whose directory holds
# a copy of the tree (Thunderbird writes its .msf indexes beside the mboxes).
if [ -n "$home" ]; then
  # The settings that keep Thunderbird off the network and quiet, as defaults
  # of the installation: a profile it makes holds only what it writes itself.
  cat >>"$app/defaults/pref/read_tree_autoconfig.js" <<'PREFS'
pref("mail.shell.checkDefaultClient", false);
pref("mail.provider.enabled", false);
pref("mail.startup.enabledMailCheckOnce", true);
pref("mailnews.start_page.enabled", false);
pref("datareporting.policy.dataSubmissionEnabled", false);
pref("toolkit.telemetry.reportingpolicy.firstRun", false);
pref("app.update.auto", false);
PREFS
else
profile=${kept:-$scratch/profile}
local_folders="$profile/Mail/Local Folders"
mkdir -p "$local_folders" "$scratch/home"
[ -n "$kept" ] || cp -R "$tree/." "$local_folders/"
cat >"$profile/user.js" <<PREFS
user_pref("mail.accountmanager.accounts", "account1");
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.name", "Local Folders");
user_pref("mail.server.server1.userName", "nobody");
user_pref("mail.server.server1.directory", "$local_folders");
user_pref("mail.shell.checkDefaultClient", false);
user_pref("mail.provider.enabled", false);
user_pref("mail.startup.enabledMailCheckOnce", true);
user_pref("mailnews.start_page.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
PREFS
fi

out=$scratch/listing
timeout_s=${READ_TREE_TIMEOUT:-120}
status=0
if [ -n "$home" ]; then
  user_home=$home
  chosen=()
else
  user_home=$scratch/home
  chosen=(--profile "$profile")
fi
env -i PATH=/usr/bin:/bin HOME="$user_home" TMPDIR="$scratch" \
  MOZ_HEADLESS=1 MOZ_CRASHREPORTER_DISABLE=1 MOZ_DISABLE_AUTO_SAFE_MODE=1 \
  READ_TREE_OUT="$out" READ_TREE_MARKS="${READ_TREE_MARKS:-}" \
  READ_TREE_MESSAGES="${READ_TREE_MESSAGES:-}" READ_TREE_HOME="${home:+1}" \
  READ_TREE_MAKE_LOCAL_FOLDERS="${READ_TREE_MAKE_LOCAL_FOLDERS:-}" \
  timeout --kill-after=10 "$timeout_s" \
  "$app/thunderbird-bin" --headless --no-remote "${chosen[@]}" \
  >"$scratch/thunderbird.log" 2>&1 || status=$?

if [ ! -f "$out.done" ]; then
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "$me: Thunderbird did not finish within $timeout_s seconds" >&2
  else
    echo "$me: Thunderbird ended (status $status) without writing the listing" >&2
  fi
  [ -f "$out.error" ] && sed "s/^/$me: /" "$out.error" >&2
  sed "s/^/$me: thunderbird: /" "$scratch/thunderbird.log" | grep -v -i -e gtk -e "^$me: thunderbird: $" | tail -n 40 >&2
  exit 1
fi
cat "$out"
