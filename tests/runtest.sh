#!/bin/sh
# Runs one test apart from the user's files and from the other tests (ctest runs each so):
#
#   sh tests/runtest.sh HOME TEST [ARGUMENTS...]
#
# HOME, emptied for each run, is the test's home, and its configuration, cache, data and
# runtime folders lie in it: a test run leaves the user's files as they were (file dialogs
# keep their history in the configuration folder, sound clients their cookie), and tests that
# run at once share none of these files.
#
# The test gets pseudo-terminals of its own. The number of a pty that went away is given out
# again at once, lowest first: a test that opened a pty by its path (or by a link to it) after
# its own had gone would open another test's, and as root nothing keeps it out. In a mount
# namespace of its own, with a devpts of its own on /dev/pts, a test's ptys are numbered apart
# from all others and no path reaches another test's; the serial ports' locks by name
# (/var/lock/LCK..pts_0) lie in its home then, since other tests' ptys have the same names.
# Where that cannot be (not root, no right to make a mount namespace, a mount refused in it)
# the test shares the machine's pseudo-terminals, and one line of its output says so and why,
# on every run.
home=$1
shift
rm -rf "$home" && mkdir -p "$home/runtime" && chmod 700 "$home" "$home/runtime" || exit 1
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state" \
  XDG_RUNTIME_DIR="$home/runtime"
# The line, with its cause on the same line (a tool's message may span lines); defined once
# for this shell and for the one in the namespace.
said='say_shared() {
  echo "runtest.sh: the test shares the pseudo-terminals of the machine ($(printf "%s" "$1" \
    | tr -s "\n" " "))" >&2
}'
eval "$said"
if [ "$(id -u)" != 0 ]; then
  say_shared "not root"
  exec "$@"
fi
if ! refused=$(unshare --mount true 2>&1); then
  say_shared "no mount namespace: ${refused:-unshare --mount failed}"
  exec "$@"
fi
exec unshare --mount --propagation private sh -c "$said"'
  if ! refused=$(mkdir "$HOME/lock" 2>&1 \
      && mount --bind "$HOME/lock" "$(readlink -f /var/lock)" 2>&1 \
      && mount -t devpts -o newinstance,mode=0620,gid=5,ptmxmode=0666 devpts /dev/pts 2>&1); then
    say_shared "${refused:-a mount failed in its namespace}"
  fi
  exec "$@"' runtest.sh "$@"
