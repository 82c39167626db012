#!/usr/bin/env bash
# End to end under Wine: qarto.exe --windowed, started from Wine's console
# (on a pseudo-terminal, as scripts/wine-run.sh gives it), on an X server of
# its own. It waits for the window "qarto", plays a game with xdotool (into
# the menu, a game started, the snake turned, paused), then ends it twice:
# once by Ctrl+C in the console and once by closing the window (Alt+F4, which
# Windows turns into the window's close). Passes when both runs end with
# status 0. Wine has no sound device here: the game plays silent.
# QARTO_WINDOW_SHOT=file.png keeps a screenshot of the game in play.
# Usage: wine-window-check.sh path/to/qarto.exe
set -euo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# A prefix of its own: Wine's desktop process belongs to the prefix's server
# and keeps the X display of the program that started it, so beside the
# other tests (which run with no display) the window had nowhere to go
# ("Couldn't create window").
# Named once, before the script runs itself again on its X server: named
# there too, it was "-window-window", a prefix nobody had made, booted inside
# the test (half a minute) while the one made beside the build went unused.
if [ -z "${QARTO_WINDOW_CHECK_X:-}" ]; then
  export WINEPREFIX="${WINEPREFIX:-$PWD/wine-prefix}-window" WINEDEBUG="${WINEDEBUG:--all}"
  command -v xvfb-run > /dev/null && command -v xdotool > /dev/null || { echo "skipped: needs xvfb-run and xdotool"; exit 77; }
  exec xvfb-run -a -s '-screen 0 1280x1024x24' env QARTO_WINDOW_CHECK_X=1 bash "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Made whole before the first run, so no window of Wine's own set-up is
# still coming and going while the test looks for the game's.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  /usr/lib/wine/wine64 wineboot.exe -i > /dev/null 2>&1
fi
/usr/lib/wine/wineserver -w

# One run: starts the program, waits for its window, hands it to `$1` (a
# function of the window's id that ends it with the console's keys in $2).
run() {
  local ending=$1 keys="$work/keys" window status=0
  rm -f "$keys"
  mkfifo "$keys"
  # The console's keys come through the fifo, held open until the run ends.
  exec 3<> "$keys"
  timeout 90 bash "$here/wine-run.sh" "$exe" --windowed < "$keys" > "$work/console" 2>&1 &
  local pid=$!
  # Polled rather than `--sync`: a window closing mid-search ends xdotool
  # with an X error.
  window=
  for _ in $(seq 60); do
    window=$(xdotool search --onlyvisible --name '^qarto$' 2> /dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 1
  done
  if [ -z "$window" ]; then
    echo "no window \"qarto\" appeared"
    kill "$pid" 2> /dev/null || true
    cat -v "$work/console"
    exec 3>&-
    return 1
  fi
  echo "window: $(xdotool getwindowname "$window"), $(xdotool getwindowgeometry "$window" | grep Geometry | tr -d ' ')"
  sleep 2
  "$ending" "$window"
  wait "$pid" || status=$?
  exec 3>&-
  echo "qarto.exe ended by ${ending#end_by_} with status $status"
  if [ "$status" -ne 0 ]; then tail -c 2000 "$work/console" | cat -v; return 1; fi
}

play() {
  xdotool windowfocus --sync "$1"
  for key in Return Return; do xdotool key "$key"; sleep 1; done
  for key in Up Left Down Right; do xdotool key "$key"; sleep 0.4; done
  if [ -n "${QARTO_WINDOW_SHOT:-}" ] && command -v ffmpeg > /dev/null; then
    ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 "$QARTO_WINDOW_SHOT" || true
  fi
  xdotool key Escape
  sleep 1
}

end_by_ctrl_c() {
  play "$1"
  printf '\003' >&3
}

end_by_window_close() {
  play "$1"
  xdotool windowfocus --sync "$1"
  xdotool key alt+F4
}

run end_by_ctrl_c
run end_by_window_close
