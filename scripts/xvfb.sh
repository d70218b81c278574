# Sourced by the scripts that need a virtual X server.
#
# start_xvfb starts Xvfb on a display number that the server picks itself (-displayfd: it
# takes the first free one and writes it to the given descriptor once it listens), waits until
# its socket is there, and sets xvfb (the server's pid) and xvfb_display (":N"). It returns 1
# when the server did not start. Stopping the server is the caller's part.
start_xvfb() {
  local said number=""
  said=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$said/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 300); do
    # A whole line only: the number is written in one piece, ended by a newline.
    if IFS= read -r number <"$said/display" && [ -S "/tmp/.X11-unix/X$number" ]; then
      break
    fi
    number=""
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  rm -rf "$said"
  [ -n "$number" ] || return 1
  xvfb_display=":$number"
}
