#!/usr/bin/env bash
# Not part of the tests: starts the real program again and again while another loop turns the
# path of one of its settings files between a good file and a second target, as a hostile or
# an unlucky user might (ln -sfn, then mv -T), and counts what went wrong.
#   start  the settings cache's path ($HOME/.config/Korvalis/.Sorvane-Cache.ini) turns while
#          the program starts and is closed again (the cache is read at the start and saved at
#          the end);
#   load   the graph file's path turns while the program loads it through its file dialog and
#          is closed again.
# The second targets: a character device node of the script's own that reads as zeros (made
# with mknod, so root only), a FIFO, and a damaged file (a list that announces 2^28 values).
# For each case it counts the runs whose node was replaced by a regular file, that hung (no
# window, no answer or no end within the limit; then killed) and that aborted (ended by a
# signal).
#
#   bash scripts/settings-stress.sh [runs]     runs per case, default 50
#
# BUILD_DIR (default build) is the build whose program runs (it needs app/sorvane and
# tools/foundationprobe); CASES (default "start load") and TARGETS (default "node fifo
# damaged") choose the cases. The program runs on a virtual X server (Xvfb), driven with
# xdotool; python3 closes its window as a window manager would.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-50}
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build="$root/$build" ;; esac
program="$build/app/sorvane"
probe="$build/tools/foundationprobe/foundationprobe"
limit=${LIMIT_SECONDS:-20}
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
[ -x "$program" ] && [ -x "$probe" ] || { echo "build $build first" >&2; exit 2; }

. scripts/xvfb.sh
work=$(mktemp -d)
xvfb=""
swapper=""
stop() {
  [ -n "$swapper" ] && kill "$swapper" 2>/dev/null && wait "$swapper" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
  true
}
trap stop EXIT
start_xvfb || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$work/runtime"

# Sends WM_DELETE_WINDOW to a window: what a window manager's close button does.
close_window() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.l[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
PY
}

# The first visible window whose name matches, within the limit; empty when none came or the
# program ended.
find_window() { # pid pattern
  local found=""
  for _ in $(seq $((limit * 5))); do
    kill -0 "$1" 2>/dev/null || break
    found=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1) || true
    [ -n "$found" ] && break
    sleep 0.2
  done
  echo "$found"
}

# Waits up to the limit for the program to end (in this shell, which can collect it): ended is
# its exit status, or "hung" (then it was killed).
wait_end() { # pid
  local status
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" 2>/dev/null)" = Z ]; then
      status=0
      wait "$1" || status=$?
      ended=$status
      return
    fi
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null || true
  ended=hung
}

make_second() { # kind path
  rm -f "$2"
  case $1 in
    node) mknod -m 0600 "$2" c 1 5 ;;
    fifo) mkfifo -m 0600 "$2" ;;
    damaged) printf '%s\n' "$3" >"$2" ;;
  esac
}

# Turns link between good and second until stopped, as fast as it can: a new link renamed
# over the old one, as ln -sfn and mv -T do, without a process for each turn.
swap() { # link good second
  exec python3 - "$@" <<'PY'
import os, sys
link, good, second = sys.argv[1:]
turning = link + ".turning"
while True:
    for target in (good, second):
        try:
            os.unlink(turning)
        except FileNotFoundError:
            pass
        os.symlink(target, turning)
        os.rename(turning, link)
PY
}

graph_text='[Graph]
Tasks=Check Status Register
ReportPath=r'
damaged_list='@Variant(\0\0\0\t\x10\0\0\0)'

# One run: start, in the load case load the graph at $link through the dialog, close. Sets
# outcome to "ok", "hung" or "abort <status>".
run_once() { # case link
  local pid window
  outcome=ok
  env -u XDG_CONFIG_HOME HOME="$home" "$program" >"$work/program.log" 2>&1 &
  pid=$!
  window=$(find_window "$pid" '^Sorvane$')
  if [ -z "$window" ]; then
    wait_end "$pid"
    [ "$ended" = hung ] && outcome=hung || outcome="abort $ended"
    return
  fi
  if [ "$1" = load ]; then
    xdotool windowfocus --sync "$window" key ctrl+o >/dev/null 2>&1 || true
    local dialog
    dialog=$(find_window "$pid" '^Load Graph$')
    if [ -n "$dialog" ]; then
      xdotool windowfocus --sync "$dialog" >/dev/null 2>&1 || true
      xdotool type --delay 5 "$2" >/dev/null 2>&1
      xdotool key Return >/dev/null 2>&1
      # Loaded (the title names the file) or refused with a box, which Return closes.
      local answered=""
      for _ in $(seq $((limit * 5))); do
        kill -0 "$pid" 2>/dev/null || break
        if xdotool search --onlyvisible --name '^g.ini$' >/dev/null 2>&1; then
          answered=loaded
          break
        fi
        local box
        box=$(xdotool search --onlyvisible --name '^(Load Graph|Create Graph)$' 2>/dev/null \
          | grep -v "^$dialog$" | head -n 1) || true
        if [ -n "$box" ]; then
          xdotool windowfocus --sync "$box" key Return >/dev/null 2>&1 || true
          answered=refused
          break
        fi
        sleep 0.2
      done
      [ -z "$answered" ] && kill -0 "$pid" 2>/dev/null && outcome=hung
    else
      kill -0 "$pid" 2>/dev/null && outcome=hung
    fi
  fi
  if [ "$outcome" = ok ]; then
    window=$(xdotool search --onlyvisible --name '^(Sorvane|g.ini)$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && close_window "$window" || true
  fi
  if [ "$outcome" = hung ]; then
    kill -9 "$pid" 2>/dev/null || true
  fi
  wait_end "$pid"
  if [ "$outcome" = hung ] || [ "$ended" = hung ]; then
    outcome=hung
  elif [ "$ended" -gt 128 ]; then
    outcome="abort $ended"
  else
    outcome=ok
  fi
}

echo "Program: $program ($runs runs per case, $limit s limit per step)"
printf '%-6s %-8s %6s %8s %6s %7s\n' case target runs replaced hung aborted
for case_name in ${CASES:-start load}; do
  for target in ${TARGETS:-node fifo damaged}; do
    if [ "$target" = node ] && [ "$(id -u)" != 0 ]; then
      printf '%-6s %-8s %s\n' "$case_name" "$target" "skipped: mknod needs root"
      continue
    fi
    home="$work/home-$case_name-$target"
    targets="$work/targets-$case_name-$target"
    rm -rf "$home" "$targets"
    mkdir -p "$home" "$targets"
    cache_folder="$home/.config/Korvalis"
    replaced=0 hung=0 aborted=0
    for run in $(seq "$runs"); do
      # A good cache that remembers a folder: the program saves it again at its end.
      rm -rf "$cache_folder"
      XDG_CONFIG_HOME="$home/.config" "$probe" cache-set Sorvane "Main - GRAPH_PATH" "$targets" \
        >/dev/null 2>&1
      if [ "$case_name" = start ]; then
        link="$cache_folder/.Sorvane-Cache.ini"
        mv "$link" "$targets/good"
        make_second "$target" "$targets/second" "[General]
Cache=$damaged_list"
      else
        link="$targets/g.ini"
        printf '%s\n' "$graph_text" >"$targets/good"
        make_second "$target" "$targets/second" "$graph_text
Note=\"$damaged_list\""
      fi
      ln -sfn "$targets/good" "$link"
      swap "$link" "$targets/good" "$targets/second" &
      swapper=$!
      run_once "$case_name" "$link"
      kill "$swapper" 2>/dev/null
      wait "$swapper" 2>/dev/null || true
      swapper=""
      case $outcome in
        hung) hung=$((hung + 1)) ;;
        abort*)
          aborted=$((aborted + 1))
          # The program's last words, for the reader of the counts.
          echo "$case_name $target run $run: $outcome; the program's output ended:" >&2
          tail -n 5 "$work/program.log" >&2
          ;;
      esac
      if [ "$target" = node ] && [ ! -c "$targets/second" ]; then
        replaced=$((replaced + 1))
      fi
      rm -f "$link" "$link.turning"
    done
    printf '%-6s %-8s %6s %8s %6s %7s\n' "$case_name" "$target" "$runs" \
      "$([ "$target" = node ] && echo "$replaced" || echo -)" "$hung" "$aborted"
  done
done
