#!/usr/bin/env bash
# Connects and disconnects X clients against one virtual X server started as the tests start
# theirs (scripts/xvfb.sh), in a few loops at once, so that one client often leaves as the last
# while another connects, and counts the clients the server refused or dropped.
#   bash scripts/display-stress.sh [rounds per loop, 150] [loops, 4]
# The first loop connects in the tests' order: xdpyinfo (the readiness check's client), a Qt
# client on the xcb platform (build/tools/xscreenshot, when built: BUILD_DIR moves it) and
# xdotool (the tests' driver); the others connect with xdpyinfo only, the quickest client.
# Exits 1 when any client could not connect.
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-150}
loops=${2:-4}
shot=${BUILD_DIR:-build}/tools/xscreenshot
for tool in Xvfb xdpyinfo xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh)" >&2; exit 2; }
done
. scripts/xvfb.sh
xvfb=""
out=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$out"' EXIT
start_xvfb || exit 1
echo "display $xvfb_display pid $xvfb: $loops loops of $rounds rounds; load: $(uptime)"

# One client; a refusal is told by what the client says of its connection.
client() { # loop name command...
  local loop=$1 name=$2 said
  shift 2
  echo >>"$out/clients$loop"
  said=$("$@" 2>&1 >/dev/null) && return 0
  case $said in
    *"unable to open display"* | *"could not connect to display"* | *"Can't open display"* \
      | *"Failed creating new xdo instance"*)
      echo "$name: $said" >>"$out/refused$loop" ;;
  esac
  return 0
}

pids=()
for loop in $(seq "$loops"); do
  (
    for _ in $(seq "$rounds"); do
      client "$loop" xdpyinfo xdpyinfo -display "$xvfb_display"
      [ "$loop" = 1 ] || continue
      [ -x "$shot" ] && client "$loop" xscreenshot env DISPLAY="$xvfb_display" \
        "$shot" "$out/shot.png"
      client "$loop" xdotool env DISPLAY="$xvfb_display" xdotool getdisplaygeometry
    done
  ) &
  pids+=($!)
done
wait "${pids[@]}"

clients=$(cat "$out"/clients* | wc -l)
refused=$(cat "$out"/refused* 2>/dev/null | wc -l)
echo "clients: $clients, refused or dropped: $refused; load: $(uptime)"
cat "$out"/refused* 2>/dev/null | sort | uniq -c | head -5
if ! kill -0 "$xvfb" 2>/dev/null; then
  echo "the server is gone" >&2
  exit 1
fi
[ "$refused" -eq 0 ]
