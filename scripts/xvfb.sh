# A virtual X server that holds its display as X servers do.
#
# Sourced by the scripts that need one: start_xvfb starts Xvfb and sets xvfb (the server's pid)
# and xvfb_display (":N"), or prints why it could not and returns 1; stop_xvfb stops it and
# removes its lock; xvfb_state describes a display for a failure message.
#
# Run, it holds a server for a command (tests use it so; the server goes however they end):
#
#   bash scripts/xvfb.sh command [args...]
#
# prints "display :N pid P" once a client is answered, runs the command with DISPLAY set, and
# stops the server when the command ends or the script is stopped (SIGTERM, SIGINT, SIGHUP).
#
# A server started with -displayfd writes no lock file, so a server started meanwhile on a
# fixed number takes that number too and replaces or removes its socket. Here the number is
# chosen by its lock: /tmp/.X<n>-lock holds the server's pid as X writes it (ten characters,
# right-aligned, a newline), written to a private file first and linked into place, which fails
# when the name exists (a lock made empty first and written after would read as bogus to an X
# server, which deletes it). The server runs with -nolock on that number; -displayfd only says
# when it listens. With -noreset: an X server resets itself when its last client leaves, and
# drops a client that connected meanwhile; the readiness check's xdpyinfo is such a last
# client, and the program connects right after it.

# Taken: locked, or a socket of that number exists (a server without a lock, or one in another
# network namespace that shares /tmp).
xvfb_taken() { # n
  [ -e "/tmp/.X$1-lock" ] || [ -L "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ] \
    || grep -q " @/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}

# Whether process pid holds the listening socket named name ("@..." for an abstract one).
xvfb_listens() { # pid name
  local inode fd
  for inode in $(awk -v name="$2" '$8 == name && $6 == "01" { print $7 }' /proc/net/unix); do
    for fd in "/proc/$1/fd/"*; do
      [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ] && return 0
    done
  done
  return 1
}

# One line: whether the server lives, who holds the lock, and whose sockets the number has.
xvfb_state() { # :n pid
  local n=${1#:} pid=$2 said owner
  if kill -0 "$pid" 2>/dev/null; then said="server $pid alive"; else said="server $pid gone"; fi
  if [ -e "/tmp/.X$n-lock" ]; then
    owner=$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)
    [ "$owner" = "$pid" ] && said+=", lock ours" || said+=", lock held by '$owner'"
  else
    said+=", no lock"
  fi
  if [ -S "/tmp/.X11-unix/X$n" ]; then
    xvfb_listens "$pid" "/tmp/.X11-unix/X$n" && said+=", socket ours" \
      || said+=", socket present but not the server's"
  else
    said+=", no socket file"
  fi
  if grep -q " @/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; then
    xvfb_listens "$pid" "@/tmp/.X11-unix/X$n" && said+=", abstract socket ours" \
      || said+=", abstract socket not the server's"
  else
    said+=", no abstract socket"
  fi
  echo "display :$n: $said"
}

# Removes the lock only while it holds this server's pid.
xvfb_unlock() { # n pid
  [ "$(cat "/tmp/.X$1-lock" 2>/dev/null)" = "$(printf '%10d' "$2")" ] && rm -f "/tmp/.X$1-lock"
  return 0
}

# Safe under set -e, also when the server is gone already (a Ctrl+C reaches it too).
stop_xvfb() {
  if [ -n "${xvfb:-}" ]; then
    # A server stopped while it starts up may miss the signal: it is killed after a while.
    kill "$xvfb" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb_unlock "${xvfb_display#:}" "$xvfb"
  fi
  xvfb=""
  xvfb_display=""
  return 0
}

start_xvfb() {
  local n pid said tmp said_now locked number="" tried=""
  xvfb=""
  xvfb_display=""
  # The client that tells when the server answers.
  if ! command -v xdpyinfo >/dev/null; then
    echo "xdpyinfo is needed (x11-utils; scripts/setup.sh installs it)." >&2
    return 1
  fi
  said=$(mktemp -d)
  : >"$said/display"
  for n in $(seq 1 99); do
    xvfb_taken "$n" && continue
    # The subshell locks the number with its own pid, which exec hands on to the server.
    tmp=$(mktemp "/tmp/.tX$n-lock.XXXXXX") || break
    (
      printf '%10d\n' "$BASHPID" >"$tmp" && chmod 644 "$tmp" \
        && ln "$tmp" "/tmp/.X$n-lock" 2>/dev/null || exit 3
      rm -f "$tmp"
      exec Xvfb ":$n" -nolock -noreset -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3>"$said/display" >"$said/log" 2>&1
    ) &
    pid=$!
    xvfb=$pid
    xvfb_display=":$n"
    number=""
    # Written once the server listens, as a whole line.
    for _ in $(seq 600); do
      IFS= read -r number <"$said/display" && break
      number=""
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    rm -f "$tmp"
    # Answered, and by this server: the lock keeps X servers away, not servers without one.
    if [ "$number" = "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1 \
      && xvfb_listens "$pid" "@/tmp/.X11-unix/X$n"; then
      rm -rf "$said"
      return 0
    fi
    said_now="$(xvfb_state ":$n" "$pid")"$'\n'
    [ -s "$said/log" ] && said_now+="$(tail -n 3 "$said/log")"$'\n'
    locked=0
    [ "$(cat "/tmp/.X$n-lock" 2>/dev/null)" = "$(printf '%10d' "$pid")" ] && locked=1
    stop_xvfb
    : >"$said/display"
    : >"$said/log"
    tried+=$said_now
    # Taken meanwhile, by an X server's lock or by a server without one: the next number.
    # Anything else would fail alike on every number.
    [ "$locked" = 1 ] || continue
    case $said_now in *"already running"* | *"already active"*) continue ;; esac
    break
  done
  rm -rf "$said"
  echo "The virtual X server (Xvfb) did not start:" >&2
  printf '%s' "${tried:-no free display number from :1 to :99}" >&2
  echo >&2
  return 1
}

# Run as a script: hold a server for a command.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  if [ $# -eq 0 ]; then
    echo "usage: bash scripts/xvfb.sh command [args...]" >&2
    exit 2
  fi
  command=""
  finish() {
    [ -z "$command" ] || kill "$command" 2>/dev/null
    stop_xvfb
  }
  trap finish EXIT
  trap "exit 143" TERM
  trap "exit 130" INT
  trap "exit 129" HUP
  start_xvfb || exit 1
  echo "display $xvfb_display pid $xvfb"
  # In the background so that a signal is acted on at once; the command keeps the input.
  DISPLAY="$xvfb_display" "$@" <&0 &
  command=$!
  status=0
  wait "$command" || status=$?
  exit "$status"
fi
